#pragma once
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/System/ConnectionEvaluator.h"
#include "Core/System/ConnectionState.h"
#include "Core/System/MetricMath.h"
#include "PlatformUI/Notifier.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Service.h"

namespace vesk {

class Defaults;
class NetworkProbe;

// What the watchdog reads of the system monitor: the link state and its changes.
class LinkStateSource {
 public:
  virtual ~LinkStateSource() = default;
  virtual bool isOnline() const = 0;
  // Calls `changed` on the main thread after each change of isOnline() while `receiver` lives.
  virtual void observeLink(QObject* receiver, std::function<void()> changed) = 0;
};

// Tells the user when the connection goes offline, becomes poor or recovers, with the desktop
// notification "connection-state". Runs only while "connectionAlertsEnabled" (default true);
// with "latencyMonitoringEnabled" (default true) it probes at once, then every 60 s while
// online and every 20 s otherwise, and on every link change; without it the link alone counts.
class ConnectionWatchdog : public QObject, public Service {
  Q_OBJECT

 public:
  static constexpr const char* kAlertsKey = "connectionAlertsEnabled";
  static constexpr const char* kLatencyKey = "latencyMonitoringEnabled";
  static constexpr const char* kNotificationId = "connection-state";

  using ProbeDone = std::function<void(std::optional<LatencyMath::Summary>)>;
  struct Notice {
    std::string title;
    std::string body;
    bool operator==(const Notice&) const = default;
  };
  struct Dependencies {
    Scheduler* scheduler = nullptr;
    std::function<void(ProbeDone)> probe;
    std::shared_ptr<Notifier> notifier;

    // The main loop's scheduler, 4 latency samples of `probe` (which must outlive the
    // watchdog) and the app's notifier.
    static Dependencies forThisMachine(Scheduler& scheduler, NetworkProbe& probe, std::shared_ptr<Notifier> notifier);
  };

  ConnectionWatchdog(LinkStateSource& monitor, Defaults& defaults, Dependencies dependencies, QObject* parent = nullptr);
  ~ConnectionWatchdog() override;

  const ConnectionState& state() const { return state_.get(); }
  bool alertsEnabled() const { return alertsEnabled_.get(); }
  bool latencyMonitoringEnabled() const { return latencyMonitoringEnabled_.get(); }
  // Every assignment stores the setting and restarts the watchdog.
  void setAlertsEnabled(bool enabled);
  void setLatencyMonitoringEnabled(bool enabled);

  void start() override;
  // Stops the loop; the state and the link observation stay, a later start() resumes.
  void stop() override;
  bool isRunning() const { return running_; }

  // The notification for a change from `previous` to `next`; none for online after online.
  static std::optional<Notice> notice(const ConnectionState& next, const ConnectionState& previous);
  // The pause before the next probe.
  static std::chrono::seconds probeInterval(const ConnectionState& state);

 signals:
  void stateChanged();
  void alertsEnabledChanged();
  void latencyMonitoringEnabledChanged();

 private:
  void restart();
  void loopTurn(unsigned long long generation);
  void requestEvaluation(std::function<void()> then);
  void evaluateChain(std::function<void()> then);
  void evaluate(std::function<void()> then);
  void apply(std::optional<ConnectionState> change);

  LinkStateSource& monitor_;
  Defaults& defaults_;
  Dependencies dependencies_;
  Observable<ConnectionState> state_;
  Observable<bool> alertsEnabled_;
  Observable<bool> latencyMonitoringEnabled_;
  ConnectionEvaluator evaluator_;
  bool running_ = false;
  bool observingLink_ = false;
  bool checking_ = false;
  bool recheckPending_ = false;
  unsigned long long generation_ = 0;
  std::unique_ptr<Scheduler::Timer> sleep_;
};

}  // namespace vesk
