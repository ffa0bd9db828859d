#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vesk {

// Cumulative ticks (USER_HZ) of one logical processor as /proc/stat reports them.
struct KernelCpuTicks {
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  bool operator==(const KernelCpuTicks&) const = default;
};

namespace CpuTicksReader {
// One entry per online logical processor ("cpuN" lines) in kernel order; empty when
// <procRoot>/stat is missing or any processor line is malformed.
std::vector<KernelCpuTicks> read(const std::filesystem::path& procRoot);
}  // namespace CpuTicksReader

}  // namespace vesk
