#pragma once
#include <optional>
#include <string_view>

namespace vesk {

// How one folder measurement of the disk growth history ended. Only complete measurements
// take part in comparisons.
enum class DiskHistoryMeasurementStatus { complete, partial, unavailable, missing };

// The form stored in the archive: "complete", "partial", "unavailable", "missing".
std::string_view rawName(DiskHistoryMeasurementStatus status);
std::optional<DiskHistoryMeasurementStatus> diskHistoryMeasurementStatus(std::string_view raw);

}  // namespace vesk
