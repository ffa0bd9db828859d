/*
 * Turns raw counters and sensor values into one reading per request. sample() takes the time once,
 * reads the sources whose bits are set and compares processor ticks and device counters with the
 * snapshots left by the previous call. It then stores the new snapshots, so calls depend on one
 * another and the first can give no load or rate. Disk capacity goes through a cache, and
 * temperatures come from key sensors, device sensors or both.
 */
#include "App/System/SystemSampler.h"

#include "App/System/LinuxSystemSources.h"
#include "App/System/TemperatureSensors.h"
#include "Core/System/MetricMath.h"

namespace vesk {

namespace {
constexpr auto snapshotLifetime = std::chrono::seconds(90);
constexpr auto capacityLifetime = std::chrono::seconds(60);

// Fractional seconds, negative when the clock was set back between the two dates.
double seconds(Clock::Date from, Clock::Date to) {
  return std::chrono::duration<double>(to - from).count();
}
}  // namespace

SystemSampler::SystemSampler(std::unique_ptr<SystemSources> sources,
                             std::unique_ptr<TemperatureSource> temperatures,
                             std::shared_ptr<const Clock> clock)
    : sources_(std::move(sources)), temperatureSource_(std::move(temperatures)), clock_(std::move(clock)) {}

std::unique_ptr<SystemSampler> SystemSampler::forThisMachine() {
  return std::make_unique<SystemSampler>(std::make_unique<LinuxSystemSources>(),
                                         std::make_unique<TemperatureSensors>(), std::make_shared<SystemClock>());
}

// A snapshot dated in the future (the clock was set back) still counts.
bool SystemSampler::isUsable(Date snapshot, Date now) const { return now - snapshot <= snapshotLifetime; }

// Reads the volume only when the cached value is 60 seconds old or more: at 59 seconds the cache
// answers, at 60 the source is asked. A failed read leaves the old date in place, so the next call
// tries again.
std::optional<VolumeCapacity> SystemSampler::cachedDiskSpace(Date now) {
  if (cachedDiskSpace_ && now - cachedDiskSpace_->date < capacityLifetime) return cachedDiskSpace_->value;
  if (auto capacity = sources_->diskSpace()) {
    cachedDiskSpace_ = Snapshot<VolumeCapacity>{now, *capacity};
    return capacity;
  }
  // The last known capacity of any age beats none.
  if (cachedDiskSpace_) return cachedDiskSpace_->value;
  return std::nullopt;
}

// Gives none without an earlier snapshot or when it is too old: 90 seconds still counts, 91 does
// not. The flag received picks the direction, which for disks means bytes read when true and bytes
// written when false.
std::optional<double> SystemSampler::rateSince(const std::optional<Snapshot<DeviceCounters>>& previous,
                                               const DeviceCounters& current, Date now,
                                               bool received) const {
  if (!previous || !isUsable(previous->date, now)) return std::nullopt;
  const DeviceCounters& before = previous->value;
  return RateMath::rate(received ? before.received : before.sent,
                        received ? current.received : current.sent, seconds(previous->date, now));
}

// Key sensors are read only for the groups asked for. On a machine without them, any temperature
// request falls back to the device sensors, even one that asked just for the processor.
Temperatures SystemSampler::temperatures(SampleRequest request) {
  std::vector<SensorReading> keys;
  bool hasKeys = temperatureSource_->hasKeySensors();
  if (hasKeys && request.contains(SampleRequest::cpuTemperature)) keys = temperatureSource_->readKeySensors("Tp");
  if (hasKeys && request.contains(SampleRequest::gpuTemperature)) {
    auto graphics = temperatureSource_->readKeySensors("Tg");
    keys.insert(keys.end(), graphics.begin(), graphics.end());
  }
  std::vector<SensorReading> devices;
  if (request.contains(SampleRequest::hidTemperatures) || !hasKeys)
    devices = temperatureSource_->readDeviceSensors();
  return TemperatureMath::temperatures(keys, devices);
}

std::set<SystemMetric> SystemSampler::unavailableMetrics() {
  std::set<SystemMetric> missing;
  if (!sources_->isGpuUtilizationAvailable()) missing.insert(SystemMetric::gpu);
  if (!temperatureSource_->isAvailable()) missing.insert(SystemMetric::temperature);
  return missing;
}

SystemReading SystemSampler::sample(SampleRequest request) {
  // One date serves the whole reading, so the snapshots stored here and the intervals computed
  // from them agree.
  const Date now = clock_->now();
  SystemReading reading;
  reading.date = now;

  if (request.contains(SampleRequest::cpu)) {
    auto ticks = sources_->cpuTicks();
    // The load needs two tick counts, so the first call, or one after a gap of over 90 seconds,
    // leaves it empty. The new ticks are stored either way and give the next call its base.
    if (previousTicks_ && isUsable(previousTicks_->date, now))
      reading.cpu = CPUMath::load(previousTicks_->value, ticks);
    previousTicks_ = Snapshot<std::vector<CPUTicks>>{now, std::move(ticks)};
  }
  if (request.contains(SampleRequest::gpu)) reading.gpuDetail = sources_->gpuUtilization();
  if (request.contains(SampleRequest::memory)) reading.memory = sources_->memory();

  if (request.contains(SampleRequest::diskSpace)) {
    // I/O is handled inside the capacity branch: diskIO without diskSpace reads nothing, and with
    // no capacity known the counters and their snapshot stay untouched.
    if (auto capacity = cachedDiskSpace(now)) {
      DiskUsage disk{capacity->total, capacity->available, std::nullopt, std::nullopt};
      if (request.contains(SampleRequest::diskIO)) {
        DeviceCounters counters = sources_->diskBytes();
        // Both rates must be taken before previousDisk_ is replaced, or the counters would be
        // compared with themselves.
        disk.readRate = rateSince(previousDisk_, counters, now, true);
        disk.writeRate = rateSince(previousDisk_, counters, now, false);
        previousDisk_ = Snapshot<DeviceCounters>{now, std::move(counters)};
      }
      reading.disk = disk;
    }
  }

  if (request.contains(SampleRequest::network)) {
    DeviceCounters counters = sources_->networkBytes();
    auto inRate = rateSince(previousNetwork_, counters, now, true);
    // The totals are published only together with a rate, so the first network sample leaves the
    // usage empty and serves just as the base for the next.
    if (inRate) {
      reading.network = NetworkUsage{*inRate, *rateSince(previousNetwork_, counters, now, false),
                                     counters.totalReceived(), counters.totalSent()};
    }
    previousNetwork_ = Snapshot<DeviceCounters>{now, std::move(counters)};
  }

  // Tests the raw mask because one temperature bit out of the group is enough here.
  if (request.bits & SampleRequest::allTemperatures) reading.temperatures = temperatures(request);
  return reading;
}

}  // namespace vesk
