#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

// The highest processor and graphics clocks found in the power manager's frequency tables.
namespace FrequencyTables {
struct Maxima {
  std::vector<double> cpuMHz;  // distinct processor maxima, highest first
  std::optional<double> gpuMHz;
  bool operator==(const Maxima&) const = default;
};
// Tables whose largest entry is 100,000…19,999,999 are processor tables in kHz; from
// 100,000,000 up graphics tables in Hz; anything else is ignored.
Maxima maxima(const std::vector<std::vector<uint32_t>>& tables);
}  // namespace FrequencyTables


}  // namespace vesk
