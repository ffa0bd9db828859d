/*
 * Reads a Linux machine's counters through the platform readers and reshapes them into the types
 * the system reading is built from. Each call reads afresh from the stored roots and volume, and
 * nothing is kept between calls. The static functions hold the conversion rules and touch no
 * files, so they can be used with plain numbers.
 */
#include "App/System/LinuxSystemSources.h"

#include <algorithm>

#include "Platform/System/CpuTicksReader.h"
#include "Platform/System/DiskStatsReader.h"
#include "Platform/System/GpuReader.h"
#include "Platform/System/NetworkCountersReader.h"

namespace vesk {

LinuxSystemSources::LinuxSystemSources(std::filesystem::path procRoot, std::filesystem::path sysRoot,
                                       std::filesystem::path volume)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)), volume_(std::move(volume)) {}

std::vector<CPUTicks> LinuxSystemSources::cpuTicks() {
  std::vector<CPUTicks> result;
  // Kernel time includes interrupts; waiting for I/O and time stolen by a hypervisor are not
  // work of this machine and count as idle. Truncation to 32 bits wraps like the counters.
  for (const KernelCpuTicks& t : CpuTicksReader::read(procRoot_))
    result.push_back({static_cast<uint32_t>(t.user), static_cast<uint32_t>(t.system + t.irq + t.softirq),
                      static_cast<uint32_t>(t.idle + t.iowait + t.steal), static_cast<uint32_t>(t.nice)});
  return result;
}

// Several devices are reduced to the one with the highest load: 35 and 120 percent give 1.0, as
// shares are clamped to 0 to 1. An empty list gives none, which differs from an idle device's 0.
std::optional<GPUUtilization> LinuxSystemSources::busiest(const std::vector<double>& busyPercents) {
  std::optional<GPUUtilization> best;
  for (double percent : busyPercents) {
    double device = std::clamp(percent / 100.0, 0.0, 1.0);
    if (!best || device > best->device) best = GPUUtilization{device, std::nullopt, std::nullopt};
  }
  return best;
}

std::optional<GPUUtilization> LinuxSystemSources::gpuUtilization() {
  return busiest(GpuReader::busyPercents(sysRoot_));
}

bool LinuxSystemSources::isGpuUtilizationAvailable() { return GpuReader::offersBusyPercent(sysRoot_); }

double LinuxSystemSources::pressure(std::optional<double> availablePercent) {
  if (!availablePercent) return 0;
  double level = std::max(*availablePercent, 0.0);
  // 25 percent available gives 0.75, and -5 is raised to 0 and gives 1. A value that is not a
  // number fails the comparison and gives 0.
  return level <= 100 ? (100 - level) / 100 : 0;
}

MemoryPressureLevel LinuxSystemSources::pressureLevel(std::optional<int> number) {
  int level = number.value_or(1);
  if (level >= 3) return MemoryPressureLevel::critical;
  if (level == 2) return MemoryPressureLevel::warning;
  return MemoryPressureLevel::normal;
}

MemoryUsage LinuxSystemSources::memoryUsage(const KernelMemory& memory) {
  // The values are matched to the fields of MemoryUsage by position, so their order must follow
  // that type's declaration.
  return MemoryUsage{memory.total,    memory.app,      memory.wired,
                     memory.compressed, memory.cached, memory.swapUsed,
                     pressure(memory.availablePercent), pressureLevel(memory.pressureLevel)};
}

std::optional<MemoryUsage> LinuxSystemSources::memory() {
  auto memory = MemoryReader::read(procRoot_, sysRoot_);
  if (!memory) return std::nullopt;
  return memoryUsage(*memory);
}

std::optional<VolumeCapacity> LinuxSystemSources::diskSpace() { return VolumeReader::capacity(volume_); }

DeviceCounters LinuxSystemSources::diskBytes() {
  DeviceCounters counters;
  for (const DiskCounters& disk : DiskStatsReader::read(procRoot_, sysRoot_)) {
    // Bytes read count as received and bytes written as sent, so disks and network interfaces
    // share one type.
    counters.received.emplace(disk.name, disk.readBytes);
    counters.sent.emplace(disk.name, disk.writtenBytes);
  }
  return counters;
}

DeviceCounters LinuxSystemSources::networkBytes() {
  DeviceCounters counters;
  for (const InterfaceCounters& interface : NetworkCountersReader::read(sysRoot_)) {
    // Keyed by the interface's index, not its name: on Linux a renamed interface keeps its index.
    std::string key = std::to_string(interface.index);
    counters.received.emplace(key, interface.receivedBytes);
    // The key is moved in this last use; the line above still needs it whole.
    counters.sent.emplace(std::move(key), interface.sentBytes);
  }
  return counters;
}

}  // namespace vesk
