/*
 * Sums up the rows of one application's caches: how far they were measured and how much space they
 * take, with the total clamped when it would overflow.
 */
#include "Core/Cleanup/ApplicationCacheGroup.h"

#include <algorithm>
#include <limits>

namespace vesk {

bool ApplicationCacheGroup::hasMeasurement() const {
  return std::any_of(rows.begin(), rows.end(), [](const StorageOverviewRow& row) {
    return row.status == StorageOverviewStatus::complete || row.status == StorageOverviewStatus::partial;
  });
}

bool ApplicationCacheGroup::isComplete() const {
  // A clamped total is not exact, so overflow makes the group incomplete even when each row is
  // complete.
  return !sum().overflow && std::all_of(rows.begin(), rows.end(), [](const StorageOverviewRow& row) {
           return row.status == StorageOverviewStatus::complete;
         });
}

bool ApplicationCacheGroup::isUnmeasured() const {
  return std::all_of(rows.begin(), rows.end(), [](const StorageOverviewRow& row) {
    // Equality, not containment: a second reason beside the time limit makes this false.
    return row.status == StorageOverviewStatus::unavailable &&
           row.partialReasons == StorageOverviewPartialReasons{StorageOverviewPartialReason::timeLimit};
  });
}

ApplicationCacheGroup::Sum ApplicationCacheGroup::sum() const {
  Sum total;
  for (const auto& row : rows) {
    // Comparing with the room left keeps the addition from wrapping: at 5 below the maximum, a row
    // of 6 bytes clamps the total.
    if (row.allocatedBytes > std::numeric_limits<uint64_t>::max() - total.partialValue)
      return {std::numeric_limits<uint64_t>::max(), true};
    total.partialValue += row.allocatedBytes;
  }
  return total;
}

}  // namespace vesk
