#pragma once
#include <chrono>
#include <limits>

namespace vesk {

// How much one slice of a detailed measurement may do; the worker's own limits cap it further.
// `unpaced` leaves the slice to the worker's own limits alone.
enum class StorageMeasurementPace { normal, slow, unpaced };

// 1,000 entries or 20 ms at the normal pace, 250 entries or 5 ms at the slow one.
inline int entryLimit(StorageMeasurementPace pace) {
  if (pace == StorageMeasurementPace::unpaced) return std::numeric_limits<int>::max();
  return pace == StorageMeasurementPace::normal ? 1000 : 250;
}
inline std::chrono::nanoseconds timeLimit(StorageMeasurementPace pace) {
  if (pace == StorageMeasurementPace::unpaced) return std::chrono::nanoseconds::max();
  return pace == StorageMeasurementPace::normal ? std::chrono::milliseconds(20) : std::chrono::milliseconds(5);
}

}  // namespace vesk
