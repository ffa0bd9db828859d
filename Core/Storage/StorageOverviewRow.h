#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "Core/Storage/StorageOverviewPartialReason.h"
#include "Core/Storage/StorageOverviewStatus.h"

namespace vesk {

// One measured location.
struct StorageOverviewRow {
  std::string id;
  std::string title;
  std::filesystem::path url;  // the location's folder as given, not made canonical
  uint64_t allocatedBytes = 0;  // sum of 512-byte blocks, saturating
  int64_t entryCount = 0;       // directory entries counted
  StorageOverviewStatus status = StorageOverviewStatus::unavailable;
  StorageOverviewPartialReasons partialReasons;

  bool operator==(const StorageOverviewRow&) const = default;
};

}  // namespace vesk
