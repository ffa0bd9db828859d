/*
 * Maps the rate series to text names and back; both directions go by position, so the names must
 * keep the order of the enum and of allRateSeries.
 */
#include "Core/System/RateSeries.h"

#include <cstddef>

namespace vesk {

namespace {
constexpr std::array<std::string_view, 4> seriesNames{"networkIn", "networkOut", "diskRead",
                                                      "diskWrite"};
}  // namespace

std::string_view rawName(RateSeries series) { return seriesNames[static_cast<size_t>(series)]; }

std::optional<RateSeries> rateSeriesFromRaw(std::string_view raw) {
  for (size_t i = 0; i < seriesNames.size(); ++i)
    if (seriesNames[i] == raw) return allRateSeries[i];
  return std::nullopt;
}

}  // namespace vesk
