/*
 * Maps measurement statuses to their archive words and back through one table.
 */
#include "Core/DiskHistory/DiskHistoryMeasurementStatus.h"

#include <array>

namespace vesk {
namespace {

using Status = DiskHistoryMeasurementStatus;
// A new status needs a row here, or it would be written as "unavailable" and read back as that.
constexpr std::array<std::pair<Status, std::string_view>, 4> kNames{{
    {Status::complete, "complete"},
    {Status::partial, "partial"},
    {Status::unavailable, "unavailable"},
    {Status::missing, "missing"},
}};

}  // namespace

std::string_view rawName(DiskHistoryMeasurementStatus status) {
  for (const auto& [value, name] : kNames) {
    if (value == status) return name;
  }
  return "unavailable";
}

// The comparison is exact, so "Complete" or an empty text gives nothing.
std::optional<DiskHistoryMeasurementStatus> diskHistoryMeasurementStatus(std::string_view raw) {
  for (const auto& [value, name] : kNames) {
    if (name == raw) return value;
  }
  return std::nullopt;
}

}  // namespace vesk
