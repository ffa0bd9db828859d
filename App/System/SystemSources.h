#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "Core/System/SampleRequest.h"
#include "Core/System/SystemReading.h"
#include "Platform/System/VolumeReader.h"

namespace vesk {

// The machine's counters as the sampler needs them. Every call fails into an empty or absent
// value; nothing throws.
class SystemSources {
 public:
  virtual ~SystemSources() = default;
  // Per logical processor; empty when unreadable.
  virtual std::vector<CPUTicks> cpuTicks() = 0;
  // The busiest graphics processor; absent when none reports utilisation.
  virtual std::optional<GPUUtilization> gpuUtilization() = 0;
  // False when no graphics processor of this machine reports utilisation at all, so the
  // graphics value can never come.
  virtual bool isGpuUtilizationAvailable() = 0;
  virtual std::optional<MemoryUsage> memory() = 0;
  // Capacity of the start-up volume.
  virtual std::optional<VolumeCapacity> diskSpace() = 0;
  // Bytes read (`received`) and written (`sent`) per whole disk; empty maps when unreadable.
  virtual DeviceCounters diskBytes() = 0;
  // Bytes received and sent per counted interface index; empty maps when unreadable.
  virtual DeviceCounters networkBytes() = 0;
};

// Temperature sensors in two groups, fixed when the source is created: key sensors named
// "Tp…" (processor) and "Tg…" (graphics), and device sensors (storage, battery).
class TemperatureSource {
 public:
  virtual ~TemperatureSource() = default;
  // False when no key sensor was found, so device sensors serve every temperature request.
  virtual bool hasKeySensors() const = 0;
  // False when no sensor can give the processor's temperature, the temperature item's value.
  virtual bool isAvailable() const = 0;
  // Key sensors whose name begins with `prefix` that could be read now.
  virtual std::vector<SensorReading> readKeySensors(std::string_view prefix) = 0;
  // Device sensors that could be read now; no range check.
  virtual std::vector<SensorReading> readDeviceSensors() = 0;
};

}  // namespace vesk
