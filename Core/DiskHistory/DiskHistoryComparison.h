#pragma once
#include <cstdint>

namespace vesk {

// A change of disk use between two samples of the history. Dates are seconds since 2001.
struct DiskHistoryComparison {
  double beforeDate = 0;  // the earlier (baseline) sample
  double afterDate = 0;   // the latest sample
  // Positive when more space is in use (free space shrank, a folder grew).
  std::int64_t changeBytes = 0;

  friend bool operator==(const DiskHistoryComparison&, const DiskHistoryComparison&) = default;
};

}  // namespace vesk
