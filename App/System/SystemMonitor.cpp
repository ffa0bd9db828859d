/*
 * Runs the sampling loop and turns each finished sample into observable state. Each tick merges
 * the bits of the enabled metrics and open details into one request, and the sampler's callback
 * publishes the reading, extends the histories and marks details as ready. start() connects the
 * screen and link watchers: screen changes cancel or resume the loop, link changes set the online
 * flag. The isTicking_ flag keeps samples from overlapping, even when the loop is replaced while
 * one is pending. Callbacks hold a QPointer because they may arrive after the monitor is gone.
 */
#include "App/System/SystemMonitor.h"

#include <QPointer>
#include <algorithm>

#include "App/System/LinuxMonitorServices.h"
#include "PlatformUI/DBusScreenWatcher.h"
#include "PlatformUI/NetlinkLinkWatcher.h"

namespace vesk {

namespace {

constexpr auto tickInterval = std::chrono::seconds(2);
constexpr auto tickTolerance = std::chrono::milliseconds(500);
// The least time since the last tick before opening a detail may replace the loop.
constexpr auto earlyTickGap = std::chrono::milliseconds(500);
constexpr const char* enabledKey = "enabledSystemMetrics";
constexpr const char* orderKey = "systemMetricOrder";

// The known metric names of a stored array of strings, in stored order; none when the value
// is absent or not an array of strings.
std::optional<std::vector<SystemMetric>> storedMetrics(const Defaults& defaults, const char* key) {
  // An unknown name is merely skipped, but a single item that is not a string discards the whole
  // list, so callers fall back to their defaults.
  auto value = defaults.value(key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<SystemMetric> metrics;
  for (const auto& item : *value) {
    if (!item.is_string()) return std::nullopt;
    if (auto metric = systemMetricFromRaw(item.get<std::string>())) metrics.push_back(*metric);
  }
  return metrics;
}

// Absent or malformed: every metric; otherwise the known names (an empty list shows none).
SystemMonitor::MetricSet initialEnabled(const Defaults& defaults) {
  auto stored = storedMetrics(defaults, enabledKey);
  if (!stored) return {allSystemMetrics.begin(), allSystemMetrics.end()};
  return {stored->begin(), stored->end()};
}

// An exception from the store is logged and goes no further, so a failed write does not reach the
// setter that caused it; the choice still holds in memory for this run.
void store(Defaults& defaults, const char* key, const nlohmann::json& value) {
  try {
    defaults.set(key, value);
  } catch (const std::exception& error) {
    logPersistenceFailure(key, error);
  }
}

// Keeps the newest historyLength values. With 60 stored, a push makes 61 and the range from begin
// to end - 60 covers exactly the oldest one.
template <class T>
void append(std::vector<T>& list, T value) {
  list.push_back(value);
  if (list.size() > SystemMonitor::historyLength)
    list.erase(list.begin(), list.end() - static_cast<long>(SystemMonitor::historyLength));
}

}  // namespace

// services_ must be declared before scheduler_, which dereferences the pointer inside it, so the
// scheduler in the dependencies may not be null. The machine counts as online until the link
// watcher reports otherwise. The second function given to the enabled set and the order writes
// them to the defaults.
SystemMonitor::SystemMonitor(Defaults& defaults, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      services_(std::move(dependencies)),
      scheduler_(*services_.scheduler),
      hardware_(HardwareInfo::unknown(), [this] { emit hardwareChanged(); }),
      isSuspended_(false, [this] { emit isSuspendedChanged(); }),
      reading_(std::nullopt, [this] { emit readingChanged(); }),
      unavailableMetrics_(std::nullopt, [this] { emit unavailableMetricsChanged(); }),
      history_({}, [this] { emit historyChanged(); }),
      rateHistory_({}, [this] { emit rateHistoryChanged(); }),
      isOnline_(true, [this] { emit isOnlineChanged(); }),
      connectivityHistory_({}, [this] { emit connectivityHistoryChanged(); }),
      // Initial values are read without writing them back.
      enabledMetrics_(initialEnabled(defaults), [this] { emit enabledMetricsChanged(); },
                      [this](const MetricSet& metrics) {
                        // A set iterates in enum order; sorting the names makes the stored list
                        // independent of how the enum is arranged. The metric order below is
                        // stored unsorted because there the sequence is the value.
                        std::vector<std::string> names;
                        for (SystemMetric metric : metrics) names.emplace_back(rawName(metric));
                        std::sort(names.begin(), names.end());
                        store(defaults_, enabledKey, names);
                      }),
      metricOrder_(MetricOrder::normalized(storedMetrics(defaults, orderKey).value_or(std::vector<SystemMetric>{})),
                   [this] { emit metricOrderChanged(); },
                   [this](const std::vector<SystemMetric>& order) {
                     std::vector<std::string> names;
                     for (SystemMetric metric : order) names.emplace_back(rawName(metric));
                     store(defaults_, orderKey, names);
                   }) {
  // Asked once: sources are found when the sampler is made. The sampler's queue answers before
  // the first reading, so no item of a missing source is shown first and then taken away.
  QPointer<SystemMonitor> self(this);
  services_.sampler->findUnavailable([self](MetricSet missing) {
    if (self) self->unavailableMetrics_ = std::move(missing);
  });
}

SystemMonitor::~SystemMonitor() { stop(); }

SystemMonitor::Dependencies SystemMonitor::Dependencies::forThisMachine(Scheduler& scheduler) {
  Dependencies services;
  services.sampler = std::make_unique<QueuedSampler>(SystemSampler::forThisMachine());
  services.screens = DBusScreenWatcher::forThisMachine();
  services.link = std::make_unique<NetlinkLinkWatcher>();
  services.hardware = std::make_unique<PoolHardwareLoader>();
  services.scheduler = &scheduler;
  return services;
}

void SystemMonitor::setMetricOrder(std::vector<SystemMetric> order) {
  metricOrder_ = MetricOrder::normalized(order);
}

// The tray needs only the cheap part of a metric: disk asks for capacity without I/O counters,
// temperature for the processor alone.
uint32_t SystemMonitor::menuBarBits(SystemMetric metric) {
  switch (metric) {
    case SystemMetric::cpu: return SampleRequest::cpu;
    case SystemMetric::gpu: return SampleRequest::gpu;
    case SystemMetric::memory: return SampleRequest::memory;
    case SystemMetric::disk: return SampleRequest::diskSpace;
    case SystemMetric::network: return SampleRequest::network;
    case SystemMetric::temperature: return SampleRequest::cpuTemperature;
  }
  return 0;
}

// A superset of the tray bits for each metric. With the disk both enabled and open, the request is
// diskSpace from the tray, joined by diskIO and hidTemperatures from here.
uint32_t SystemMonitor::detailBits(SystemMetric metric) {
  switch (metric) {
    case SystemMetric::cpu: return SampleRequest::cpu | SampleRequest::cpuTemperature;
    case SystemMetric::gpu: return SampleRequest::gpu | SampleRequest::gpuTemperature;
    case SystemMetric::memory: return SampleRequest::memory;
    case SystemMetric::disk:
      return SampleRequest::diskSpace | SampleRequest::diskIO | SampleRequest::hidTemperatures;
    case SystemMetric::network: return SampleRequest::network;
    case SystemMetric::temperature: return SampleRequest::allTemperatures;
  }
  return 0;
}

// A second call is ignored until stop(). The loop begins at once without waiting for a wake event;
// should the screen watcher already have resumed it, the extra resume() changes nothing.
void SystemMonitor::start() {
  if (started_) return;
  started_ = true;
  QPointer<SystemMonitor> self(this);
  services_.screens->start([self] { if (self) self->cancelLoop(); },
                           [self] { if (self) self->resume(); });
  services_.link->start([self](bool online) { if (self) self->isOnline_ = online; });
  resume();
}

// Published readings, histories and open details are kept, so a later start() carries on from
// them.
void SystemMonitor::stop() {
  if (!started_) return;
  started_ = false;
  services_.link->stop();
  cancelLoop();
  services_.screens->stop();
}

void SystemMonitor::resume() {
  if (loop_) return;
  QPointer<SystemMonitor> self(this);
  loop_ = std::make_unique<PeriodicTask>(scheduler_, tickInterval, tickTolerance,
                                         [self](PeriodicTask::Done done) {
                                           // The task is answered through done even when the
                                           // monitor is gone; otherwise it would be left waiting
                                           // for this run to end.
                                           if (!self) return done();
                                           self->tick(std::move(done));
                                         });
  loop_->start();
}

// Stops only the schedule. A sample already handed to the sampler still publishes its reading when
// it returns, and isTicking_ stays set until then.
void SystemMonitor::cancelLoop() {
  if (!loop_) return;
  loop_->stop();
  loop_.reset();
}

// Every path has to call done exactly once. The early return matters when a new loop ticks while a
// sample requested by the previous loop is still pending.
void SystemMonitor::tick(PeriodicTask::Done done) {
  if (isTicking_) return done();
  isTicking_ = true;
  // Set before the empty check, so a tick that had nothing to sample also counts for earlyTickGap.
  lastTick_ = scheduler_.clock().continuous();
  // A copy of the set as it was when the request was made; openDetails_ may change before the
  // sample returns.
  MetricSet requested = openDetails_;
  SampleRequest request;
  for (SystemMetric metric : enabledMetrics_.get()) request |= menuBarBits(metric);
  for (SystemMetric metric : requested) request |= detailBits(metric);
  if (request.isEmpty()) {
    isTicking_ = false;
    return done();
  }
  QPointer<SystemMonitor> self(this);
  services_.sampler->sample(request, [self, requested, done](SystemReading reading) {
    if (self) {
      self->reading_ = reading;
      self->record(reading);
      // A detail becomes ready only if it was open at the request and still is. One opened
      // meanwhile waits for the next sample, since this reading may lack its bits; one closed
      // meanwhile is not brought back.
      for (SystemMetric metric : self->openDetails_)
        if (requested.count(metric)) self->readyDetails_.insert(metric);
      emit self->readyDetailsChanged();
      self->isTicking_ = false;
    }
    done();
  });
}

// Works on copies and assigns each once, so observers are told after the whole sample is in and
// not once per series. A value that is missing adds nothing, so the series can differ in length
// and their indexes do not line up in time.
void SystemMonitor::record(const SystemReading& reading) {
  History history = history_;
  for (SystemMetric metric : allSystemMetrics) {
    std::optional<double> value = reading.fraction(metric);
    // Two metrics are charted in their own units in place of a fraction: network by its incoming
    // rate, temperature by the processor's value.
    if (metric == SystemMetric::network && reading.network) value = reading.network->inRate;
    if (metric == SystemMetric::temperature && reading.temperatures) value = reading.temperatures->cpu;
    if (value) append(history[metric], *value);
  }
  history_ = std::move(history);

  RateHistory rates = rateHistory_;
  auto add = [&](RateSeries series, std::optional<double> value) {
    if (value) append(rates[series], *value);
  };
  if (reading.network) {
    add(RateSeries::networkIn, reading.network->inRate);
    add(RateSeries::networkOut, reading.network->outRate);
  }
  if (reading.disk) {
    add(RateSeries::diskRead, reading.disk->readRate);
    add(RateSeries::diskWrite, reading.disk->writeRate);
  }
  rateHistory_ = std::move(rates);

  std::vector<bool> connectivity = connectivityHistory_;
  // Gets one entry per finished sample, whatever the reading holds, so an idle monitor with
  // nothing to sample adds none.
  append(connectivity, isOnline_.get());
  connectivityHistory_ = std::move(connectivity);
}

// With no loop running, the detail is only noted and the next loop picks it up. Otherwise the loop
// is replaced when no sample is pending and the last tick is at least 500 ms old: after 700 ms it
// is, after 200 ms the running loop is left to reach its next tick.
void SystemMonitor::detailDidOpen(SystemMetric metric) {
  openDetails_.insert(metric);
  loadHardwareIfNeeded();
  if (!loop_ || isTicking_) return;
  if (!lastTick_ || scheduler_.clock().continuous() - *lastTick_ >= earlyTickGap) {
    cancelLoop();
    resume();
  }
}

// Dropping the ready mark too means that a reopened detail has to wait for a new sample before it
// counts as ready again.
void SystemMonitor::detailDidClose(SystemMetric metric) {
  openDetails_.erase(metric);
  readyDetails_.erase(metric);
  emit readyDetailsChanged();
}

// Gives each of the five signals its own copy of changed. The connections end with receiver, which
// must therefore outlive whatever changed captures by reference.
void SystemMonitor::observe(QObject* receiver, std::function<void()> changed) {
  for (auto signal : {&SystemMonitor::isSuspendedChanged, &SystemMonitor::enabledMetricsChanged,
                      &SystemMonitor::metricOrderChanged, &SystemMonitor::readingChanged,
                      &SystemMonitor::unavailableMetricsChanged})
    connect(this, signal, receiver, changed);
}

void SystemMonitor::loadHardwareIfNeeded() {
  if (hardwareRequested_) return;
  // Set before loading and never cleared, so details opened while the load is running, or after
  // it, do not ask again.
  hardwareRequested_ = true;
  QPointer<SystemMonitor> self(this);
  services_.hardware->load([self](HardwareInfo info) {
    if (self) self->hardware_ = std::move(info);
  });
}

}  // namespace vesk
