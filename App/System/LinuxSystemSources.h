#pragma once
#include <filesystem>

#include "App/System/SystemSources.h"
#include "Platform/System/MemoryReader.h"

namespace vesk {

// The counters of a Linux machine, read from /proc and /sys (roots injectable for tests).
class LinuxSystemSources final : public SystemSources {
 public:
  LinuxSystemSources(std::filesystem::path procRoot = "/proc", std::filesystem::path sysRoot = "/sys",
                     std::filesystem::path volume = "/");

  std::vector<CPUTicks> cpuTicks() override;
  std::optional<GPUUtilization> gpuUtilization() override;
  bool isGpuUtilizationAvailable() override;
  std::optional<MemoryUsage> memory() override;
  std::optional<VolumeCapacity> diskSpace() override;
  DeviceCounters diskBytes() override;
  DeviceCounters networkBytes() override;

  // The rules that turn the kernel's figures into the reading's parts.
  static std::optional<GPUUtilization> busiest(const std::vector<double>& busyPercents);
  static MemoryUsage memoryUsage(const KernelMemory& memory);
  // Share of memory not available from the available percentage L: (100 − L) / 100, with a
  // negative L counting as 0 and an L above 100 or a missing one giving 0.
  static double pressure(std::optional<double> availablePercent);
  // Level number 1/2/4 (missing counts as 1): 3 and above critical, 2 warning, else normal.
  static MemoryPressureLevel pressureLevel(std::optional<int> number);

 private:
  std::filesystem::path procRoot_, sysRoot_, volume_;
};

}  // namespace vesk
