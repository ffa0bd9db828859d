/*
 * Finds the plan items a removal left in place by looking up each item's first outcome; later
 * outcomes for the same item are not consulted.
 */
#include "Core/Uninstall/UninstallResult.h"

#include <algorithm>

namespace vesk {

std::vector<UninstallItem> UninstallResult::remainingItems() const {
  std::vector<UninstallItem> remaining;
  for (const auto& item : plan.items) {
    const auto first = std::find_if(outcomes.begin(), outcomes.end(), [&](const auto& outcome) { return outcome.id() == item.id; });
    if (first == outcomes.end() || first->status == UninstallOutcome::Status::skipped) remaining.push_back(item);
  }
  return remaining;
}

}  // namespace vesk
