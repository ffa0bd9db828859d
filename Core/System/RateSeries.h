#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace vesk {

// The four byte-rate histories kept by the system monitor. Not coded to JSON.
enum class RateSeries { networkIn, networkOut, diskRead, diskWrite };

inline constexpr std::array<RateSeries, 4> allRateSeries{
    RateSeries::networkIn, RateSeries::networkOut, RateSeries::diskRead, RateSeries::diskWrite};

std::string_view rawName(RateSeries series);
std::optional<RateSeries> rateSeriesFromRaw(std::string_view raw);

}  // namespace vesk
