#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vesk {

// One row of a top-process list. `value` and `secondary` are in the unit of the list's source:
// processor or graphics share in percent, memory in bytes, disk bytes read/written per second,
// network bytes received/sent per second. `secondary` is set only for the two-way sources.
struct ProcessUsage {
  std::int32_t pid = 0;
  std::string name;
  double value = 0;
  std::optional<double> secondary;

  bool operator==(const ProcessUsage&) const = default;
};

}  // namespace vesk

template <>
struct std::hash<vesk::ProcessUsage> {
  std::size_t operator()(const vesk::ProcessUsage& row) const noexcept {
    std::size_t seed = std::hash<std::int32_t>{}(row.pid);
    auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(row.name));
    mix(std::hash<double>{}(row.value));
    mix(row.secondary ? std::hash<double>{}(*row.secondary) : 0x51ed270bULL);
    return seed;
  }
};
