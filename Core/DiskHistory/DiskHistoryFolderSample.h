#pragma once
#include <cstdint>
#include <string>

#include "Core/DiskHistory/DiskHistoryMeasurementStatus.h"

namespace vesk {

// One finished measurement of a watched folder's allocated size.
struct DiskHistoryFolderSample {
  double date = 0;  // when the measurement ended, seconds since 2001-01-01 00:00:00 UTC
  std::string volumeID;
  std::string locationID;
  std::string rootID;  // the folder's inode in decimal, or "unavailable"
  std::uint64_t allocatedBytes = 0;
  DiskHistoryMeasurementStatus status = DiskHistoryMeasurementStatus::unavailable;
  std::int64_t scannedEntries = 0;

  // Member by member; identifiers by canonical equivalence.
  friend bool operator==(const DiskHistoryFolderSample& a, const DiskHistoryFolderSample& b);
};

}  // namespace vesk
