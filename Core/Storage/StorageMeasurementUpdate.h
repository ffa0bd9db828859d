#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Storage/StorageOverviewRow.h"
#include "Platform/Clock.h"

namespace vesk {

// What every call of the measurement worker reports: the walk's counts so far and, once it
// has ended, its row and when it ended.
struct StorageMeasurementUpdate {
  std::string sessionID;
  std::string locationID;
  uint64_t allocatedBytes = 0;
  int64_t scannedEntries = 0;  // entries examined so far, all levels
  std::optional<StorageOverviewRow> result;
  std::optional<Clock::Date> finishedAt;

  bool operator==(const StorageMeasurementUpdate&) const = default;
};

}  // namespace vesk
