#pragma once
#include <set>
#include <string>

namespace vesk {

// Why a measured size is incomplete, in display order.
enum class StorageOverviewPartialReason {
  timeLimit,
  entryLimit,
  depthLimit,
  inaccessible,
  excludedLinkOrMount,
  changedMetadata,
  excludedDataless,
  hardlinkTrackingLimit,
  measurementAgeLimit,
  measurementOverflow,
};

using StorageOverviewPartialReasons = std::set<StorageOverviewPartialReason>;

// The localized text the cleanup window shows with a partial size.
std::string label(StorageOverviewPartialReason reason);

}  // namespace vesk
