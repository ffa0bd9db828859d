#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// One speed-test measurement; every field may be missing.
struct SpeedTestResult {
  std::optional<double> downloadBitsPerSecond;
  std::optional<double> uploadBitsPerSecond;
  std::optional<double> responsivenessRPM;    // round trips per minute under load
  std::optional<double> baseRTTMilliseconds;  // idle round trip
  bool operator==(const SpeedTestResult&) const = default;
};

namespace SpeedTestParser {
// The measurement's JSON object; none when it is no object or holds neither throughput.
// Only JSON numbers count (a number written as text does not).
std::optional<SpeedTestResult> result(std::string_view output);
// "123.5 Mb/s": megabits with at most one fraction digit in `locale` (ICU or BCP-47 id).
std::string megabits(double bitsPerSecond, std::string_view locale);
}  // namespace SpeedTestParser

}  // namespace vesk
