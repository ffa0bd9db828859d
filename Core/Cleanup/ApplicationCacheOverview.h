#pragma once
#include <vector>

#include "Core/Cleanup/ApplicationCacheGroup.h"
#include "Core/Storage/StorageOverviewRow.h"

namespace vesk {

// The caches of known applications, one group per application name in ascending order.
struct ApplicationCacheOverview {
  std::vector<ApplicationCacheGroup> groups;

  // The overview with every row of the same id and folder as `row` replaced by it; a folder
  // that is now missing leaves its group, and a group left empty goes. Order is kept.
  ApplicationCacheOverview replacing(const StorageOverviewRow& row) const;

  bool operator==(const ApplicationCacheOverview&) const = default;
};

}  // namespace vesk
