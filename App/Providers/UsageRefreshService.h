#pragma once
#include <QObject>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "Core/Usage/UsageSnapshot.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Service.h"

namespace vesk {

class UsageRefresher;

// Keeps the last usage snapshot for the views: refreshes it every 120 seconds, on demand as a
// single flight, and three seconds after a wake-up when the oldest reading is old. Each loop
// pass ends with the `afterPass` upkeep. Main thread only.
class UsageRefreshService : public QObject, public Service {
  Q_OBJECT
 public:
  using Done = std::function<void()>;
  // One pass of the usage refresher: calls back with the new snapshot, or none when the
  // refresher was busy or had nothing to do.
  using Refresh = std::function<void(std::function<void(std::optional<UsageSnapshot>)>)>;

  static constexpr std::chrono::seconds kRefreshInterval{120};
  static constexpr std::chrono::seconds kWakeDelay{3};

  struct Dependencies {
    Scheduler* scheduler = nullptr;  // required
    Refresh refresh;                 // none = nothing to refresh
    std::function<std::optional<UsageSnapshot>()> loadSnapshot;
    // Runs after each loop pass's refresh; the loop sleeps once it calls back.
    std::function<void(Done)> afterPass;

    // The refresher's passes on its own threads, the stored snapshot, the main loop's scheduler.
    static Dependencies forThisMachine(std::shared_ptr<UsageRefresher> refresher, Scheduler& scheduler);
  };

  explicit UsageRefreshService(Dependencies dependencies, QObject* parent = nullptr);
  ~UsageRefreshService() override;

  // The loop, with a pass at once, and the wake-up refreshes.
  void start() override;
  void stop() override;
  // Suspending ends the loop and the wake-up refreshes for the rest of the run.
  void setSuspended(bool suspended) override;

  // One refresh as a single flight: a call while one runs asks for one more pass and returns
  // at once. `done` runs when this call has returned.
  void refresh(Done done = {});
  // Refreshes when the oldest reading is at least 120 seconds old.
  void refreshIfOutdated(Done done = {});
  // Called when the machine or its screens wake: refreshIfOutdated() three seconds later.
  void handleWake();

  const std::optional<UsageSnapshot>& snapshot() const { return snapshot_.get(); }
  bool isRefreshing() const { return isRefreshing_; }

 signals:
  void snapshotChanged();
  void refreshingChanged();

 private:
  void refreshPass(Done done);
  void runLoopPass(Done done);

  Dependencies deps_;
  Observable<std::optional<UsageSnapshot>> snapshot_;
  Observable<bool> isRefreshing_;
  bool refreshRequested_ = false;
  bool observingWake_ = false;
  std::unique_ptr<PeriodicTask> loop_;
  std::list<std::unique_ptr<Scheduler::Timer>> wakeTimers_;
};

}  // namespace vesk
