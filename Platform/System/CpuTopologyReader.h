#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// One performance level of the processor, fastest first.
struct CpuLevel {
  std::string name;  // "Performance", "Efficiency" on hybrid processors; empty otherwise
  int physicalCores = 0;
  bool operator==(const CpuLevel&) const = default;
};

struct CpuTopology {
  std::optional<std::string> brand;  // "model name" (or "Hardware"/"Model") of /proc/cpuinfo
  std::vector<CpuLevel> levels;
  // Clock tables: per level the cpufreq maxima of its processors in kHz, and per graphics
  // card its maximum clock in Hz.
  std::vector<std::vector<uint32_t>> frequencyTables;
  bool operator==(const CpuTopology&) const = default;
};

namespace CpuTopologyReader {
// Levels come from the hybrid-core folders (<sysRoot>/devices/cpu_core, cpu_atom), else from
// distinct cpu_capacity values (big.LITTLE), else one level of all processors.
CpuTopology read(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot);
// "0-3,8,10-11" -> 0 1 2 3 8 10 11; empty when malformed.
std::vector<int> parseCpuList(std::string_view text);
}  // namespace CpuTopologyReader

}  // namespace vesk
