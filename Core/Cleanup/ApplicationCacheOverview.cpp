/*
 * Builds a new overview from a copy of each group, swapping in a fresh row and leaving the
 * original untouched.
 */
#include "Core/Cleanup/ApplicationCacheOverview.h"

namespace vesk {

ApplicationCacheOverview ApplicationCacheOverview::replacing(const StorageOverviewRow& row) const {
  ApplicationCacheOverview result;
  for (ApplicationCacheGroup group : groups) {
    for (auto& existing : group.rows)
      if (existing.id == row.id && existing.url == row.url) existing = row;
    // Drops each missing row of the group, not just the one replaced.
    std::erase_if(group.rows, [](const StorageOverviewRow& r) { return r.status == StorageOverviewStatus::missing; });
    if (!group.rows.empty()) result.groups.push_back(std::move(group));
  }
  return result;
}

}  // namespace vesk
