#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Storage/StorageOverviewRow.h"

namespace vesk {

// The result of one overview scan: the volume's totals and one row per location, in order.
struct StorageOverview {
  std::string volumeName;
  uint64_t totalBytes = 0;
  uint64_t availableBytes = 0;
  uint64_t usedBytes = 0;
  std::vector<StorageOverviewRow> rows;
};

}  // namespace vesk
