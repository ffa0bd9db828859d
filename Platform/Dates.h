#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::Dates {

using Date = std::chrono::system_clock::time_point;

// Seconds between 1970-01-01 and 2001-01-01, the two epochs the stored files use.
inline constexpr double kEpoch2001Offset = 978307200.0;

double secondsSince1970(Date date);
Date fromSecondsSince1970(double seconds);
double secondsSince2001(Date date);
Date fromSecondsSince2001(double seconds);

// "2026-12-16T07:45:32Z"; with `fractional`, milliseconds are added ("…32.123Z").
std::string iso8601(Date date, bool fractional = false);
// Accepts "YYYY-MM-DDTHH:MM:SS" with optional fraction and "Z" or "±HH:MM" / "±HHMM".
std::optional<Date> parseIso8601(std::string_view text);

}  // namespace vesk::Dates
