/*
 * Reduces each frequency table to its largest entry and tells processor from graphics tables by
 * the size of that number alone.
 */
#include "Core/System/FrequencyTables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace vesk {

FrequencyTables::Maxima FrequencyTables::maxima(const std::vector<std::vector<uint32_t>>& tables) {
  std::set<double, std::greater<>> cpu;
  Maxima result;
  for (const auto& table : tables) {
    if (table.empty()) continue;
    uint32_t m = *std::max_element(table.begin(), table.end());
    if (m >= 100'000 && m <= 19'999'999) {
      // 3,504,000 kHz becomes 3504 MHz; maxima that round to the same value merge in the set.
      cpu.insert(std::round(m / 1'000.0));
    } else if (m >= 100'000'000) {
      double mhz = std::round(m / 1'000'000.0);
      result.gpuMHz = std::max(result.gpuMHz.value_or(mhz), mhz);
    }
  }
  result.cpuMHz.assign(cpu.begin(), cpu.end());
  return result;
}

}  // namespace vesk
