#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "App/System/SystemSources.h"
#include "Core/System/SampleRequest.h"
#include "Core/System/SystemReading.h"
#include "Platform/Clock.h"

namespace vesk {

// Produces one reading on demand, reading only the requested sources. Loads and rates come
// from the previous snapshot of ticks or counters when it is at most 90 seconds old; the
// volume capacity is cached for 60 seconds. Not thread-safe: the owner calls it from one
// serial queue.
class SystemSampler {
 public:
  SystemSampler(std::unique_ptr<SystemSources> sources, std::unique_ptr<TemperatureSource> temperatures,
                std::shared_ptr<const Clock> clock);
  // The machine's own sources under /proc and /sys.
  static std::unique_ptr<SystemSampler> forThisMachine();

  SystemReading sample(SampleRequest request);
  // The metrics whose tray value this machine has no source for at all: graphics without a
  // utilisation figure, temperature without a processor sensor. Reads the machine.
  std::set<SystemMetric> unavailableMetrics();

 private:
  using Date = Clock::Date;
  template <class T>
  struct Snapshot {
    Date date;
    T value;
  };

  bool isUsable(Date snapshot, Date now) const;
  std::optional<VolumeCapacity> cachedDiskSpace(Date now);
  std::optional<double> rateSince(const std::optional<Snapshot<DeviceCounters>>& previous,
                                  const DeviceCounters& current, Date now, bool received) const;
  Temperatures temperatures(SampleRequest request);

  std::unique_ptr<SystemSources> sources_;
  std::unique_ptr<TemperatureSource> temperatureSource_;
  std::shared_ptr<const Clock> clock_;
  std::optional<Snapshot<VolumeCapacity>> cachedDiskSpace_;
  std::optional<Snapshot<std::vector<CPUTicks>>> previousTicks_;
  std::optional<Snapshot<DeviceCounters>> previousDisk_;
  std::optional<Snapshot<DeviceCounters>> previousNetwork_;
};

}  // namespace vesk
