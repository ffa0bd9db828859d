#pragma once
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "App/System/MetricTrayModel.h"
#include "App/System/MonitorServices.h"
#include "Core/System/HardwareInfo.h"
#include "Core/System/RateSeries.h"
#include "Core/System/SystemReading.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Service.h"

namespace vesk {

// The live model of the machine, on the main thread: every 2 seconds while a screen is awake
// it samples what the enabled menu-bar metrics and the open details need, publishes the
// newest reading and keeps 60-value histories. It also owns the menu-bar metric choice and
// order (persisted), the link state and the hardware facts (read once).
class SystemMonitor : public QObject, public Service, public MetricTrayModel {
  Q_OBJECT

 public:
  using MetricSet = std::set<SystemMetric>;
  using History = std::map<SystemMetric, std::vector<double>>;
  using RateHistory = std::map<RateSeries, std::vector<double>>;

  struct Dependencies {
    std::unique_ptr<SamplingService> sampler;
    std::unique_ptr<ScreenWatcher> screens;
    std::unique_ptr<LinkWatcher> link;
    std::unique_ptr<HardwareLoader> hardware;
    Scheduler* scheduler = nullptr;

    // The machine's own sampler and desktop services, and the main loop's `scheduler`.
    static Dependencies forThisMachine(Scheduler& scheduler);
  };

  static constexpr size_t historyLength = 60;

  // Reads the metric choice and order from `defaults` and asks the sampler which metrics this
  // machine lacks; writes nothing and starts nothing.
  SystemMonitor(Defaults& defaults, Dependencies dependencies, QObject* parent = nullptr);
  ~SystemMonitor() override;

  void start() override;
  void stop() override;
  void detailDidOpen(SystemMetric metric) override;
  void detailDidClose(SystemMetric metric) override;
  void observe(QObject* receiver, std::function<void()> changed) override;

  const HardwareInfo& hardware() const { return hardware_; }
  const MetricSet& readyDetails() const { return readyDetails_; }
  bool isSuspended() const override { return isSuspended_; }
  void setSuspended(bool suspended) override { isSuspended_ = suspended; }
  const std::optional<SystemReading>& reading() const override { return reading_; }
  const std::optional<MetricSet>& unavailableMetrics() const override { return unavailableMetrics_; }
  const History& history() const { return history_; }
  const RateHistory& rateHistory() const { return rateHistory_; }
  bool isOnline() const { return isOnline_; }
  const std::vector<bool>& connectivityHistory() const { return connectivityHistory_; }
  const MetricSet& enabledMetrics() const override { return enabledMetrics_; }
  void setEnabledMetrics(MetricSet metrics) { enabledMetrics_ = std::move(metrics); }
  const std::vector<SystemMetric>& metricOrder() const override { return metricOrder_; }
  // Any list is completed to all six metrics.
  void setMetricOrder(std::vector<SystemMetric> order);

  // The sample bits of a metric shown in the panel and with its detail open.
  static uint32_t menuBarBits(SystemMetric metric);
  static uint32_t detailBits(SystemMetric metric);

 signals:
  void hardwareChanged();
  void readyDetailsChanged();
  void isSuspendedChanged();
  void readingChanged();
  void unavailableMetricsChanged();
  void historyChanged();
  void rateHistoryChanged();
  void isOnlineChanged();
  void connectivityHistoryChanged();
  void enabledMetricsChanged();
  void metricOrderChanged();

 private:
  void resume();
  void cancelLoop();
  void tick(PeriodicTask::Done done);
  void record(const SystemReading& reading);
  void loadHardwareIfNeeded();

  Defaults& defaults_;
  Dependencies services_;
  Scheduler& scheduler_;

  Observable<HardwareInfo> hardware_;
  bool hardwareRequested_ = false;
  MetricSet readyDetails_;
  Observable<bool> isSuspended_;
  MetricSet openDetails_;
  Observable<std::optional<SystemReading>> reading_;
  Observable<std::optional<MetricSet>> unavailableMetrics_;
  Observable<History> history_;
  Observable<RateHistory> rateHistory_;
  Observable<bool> isOnline_;
  Observable<std::vector<bool>> connectivityHistory_;
  Observable<MetricSet> enabledMetrics_;
  Observable<std::vector<SystemMetric>> metricOrder_;

  std::unique_ptr<PeriodicTask> loop_;
  bool isTicking_ = false;
  std::optional<Clock::Instant> lastTick_;
  bool started_ = false;
};

}  // namespace vesk
