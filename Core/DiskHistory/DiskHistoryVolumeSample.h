#pragma once
#include <cstdint>
#include <string>

namespace vesk {

// One reading of a volume's capacity and free space.
struct DiskHistoryVolumeSample {
  double date = 0;  // seconds since 2001-01-01 00:00:00 UTC
  std::string volumeID;
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;

  // Member by member; identifiers by canonical equivalence.
  friend bool operator==(const DiskHistoryVolumeSample& a, const DiskHistoryVolumeSample& b);
};

}  // namespace vesk
