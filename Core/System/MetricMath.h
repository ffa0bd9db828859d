#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/SystemReading.h"

namespace vesk {

// Byte counters keyed by device (interface index or disk name).
using CounterMap = std::map<std::string, uint64_t, std::less<>>;

// One raw temperature: a sensor name and degrees Celsius, not yet range-checked.
struct SensorReading {
  std::string name;
  double celsius = 0;
  bool operator==(const SensorReading&) const = default;
};

namespace CPUMath {
// Load between two tick snapshots; absent when the lists differ in length, are empty, or no
// time elapsed. Differences are taken modulo 2^32 so wrapped counters still count.
std::optional<CPULoad> load(const std::vector<CPUTicks>& previous,
                            const std::vector<CPUTicks>& current);
}  // namespace CPUMath

namespace RateMath {
// Bytes per second over the keys present in both maps; keys that appeared, vanished or went
// backwards add nothing. 0 when the interval is not positive.
double rate(const CounterMap& previous, const CounterMap& current, double interval);
}  // namespace RateMath

namespace TemperatureMath {
// Readings between 1 and 130 °C inclusive count. `smc` names follow the "Tp…"/"Tg…" key
// convention, `hid` names the sensor product names ("… tdie…", "NAND…", "…battery…").
Temperatures temperatures(const std::vector<SensorReading>& smc,
                          const std::vector<SensorReading>& hid);
// The key prefixes the sampler asks the key-based reader for: processor, then graphics.
inline const std::vector<std::string>& smcPrefixes() {
  static const std::vector<std::string> prefixes{"Tp", "Tg"};
  return prefixes;
}
}  // namespace TemperatureMath

namespace LatencyMath {
struct Summary {
  double latency = 0;  // mean, milliseconds
  double jitter = 0;   // mean absolute difference between consecutive samples
  bool operator==(const Summary&) const = default;
};
// Connect times in milliseconds, in the order measured; absent for an empty list.
std::optional<Summary> summary(const std::vector<double>& samples);
// True for a non-empty text of at most 45 characters made only of hexadecimal digits
// (full-width ones too), periods and colons.
bool isPlausibleIPAddress(std::string_view text);
}  // namespace LatencyMath

}  // namespace vesk
