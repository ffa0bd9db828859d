#pragma once
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/DiskHistory/DiskGrowthModel.h"
#include "App/DiskHistory/DiskHistoryNotifications.h"
#include "Core/DiskHistory/DiskHistoryConditions.h"
#include "Core/DiskHistory/DiskHistoryTick.h"
#include "Core/DiskHistory/DiskHistoryWorker.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Platform/Storage/MachineConditions.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/ScreenWatcher.h"
#include "PlatformUI/Service.h"

namespace vesk {

class DiskGrowthSettings;
class PowerProfileWatcher;

// The main-thread face of the disk growth history. While it runs and recording is on, it asks
// the history worker for a tick every 30 seconds (the first 60 seconds after every start, wake
// or switch change) while the machine and its screens are awake, holding folder measurements
// back whenever the machine is busy; with recording off it only reads the archive once a day.
// It publishes the worker's results for the disk growth screen, runs by the two switches of
// `DiskGrowthSettings` (the settings window shows the same ones), and shows the rapid-loss notification at most once per reservation stored in the archive.
// All work on files runs on the worker's serial queue "app.halvendrik.Vesk.disk-history";
// results of a schedule that was cancelled since are dropped. Main thread only.
class DiskHistoryMonitor final : public QObject, public Service, public DiskGrowthModel {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kFirstTickDelay{60};
  static constexpr std::chrono::seconds kFirstTickTolerance{10};
  static constexpr std::chrono::seconds kTickInterval{30};
  static constexpr std::chrono::seconds kTickTolerance{5};
  static constexpr std::chrono::seconds kIdleInterval{86400};  // recording off: one read a day

  struct Dependencies {
    DiskGrowthSettings* switches = nullptr;  // recording and alerts
    std::shared_ptr<DiskHistoryWorker> worker;
    std::vector<StorageOverviewLocation> locations;  // the watched folders, for the screen
    DiskHistoryNotifications notifications;
    // The share of processor time in use (user + system) of the system monitor's latest
    // reading; none before the first reading. Main thread.
    std::function<std::optional<double>()> processorUse;
    // Whether the desktop's power profile saves power. Main thread.
    std::function<bool()> powerSaver;
    // One reading of memory pressure, heat and load; called on the history's queue.
    std::function<MachineConditions()> readMachine;
    std::function<bool()> displayAwakeReader;   // whether the display is awake now
    std::unique_ptr<ScreenWatcher> systemSleep;   // the machine going to sleep and waking
    std::unique_ptr<ScreenWatcher> displaySleep;  // the screens sleeping and waking
    Scheduler* scheduler = nullptr;  // the schedule's waits and the wall clock of its dates

    // The live worker, the machine's conditions with power-profiles-daemon's profile, logind's
    // PrepareForSleep and the screen saver's ActiveChanged. The app gives what it owns: the main
    // loop's scheduler, its switches, its notifier and its system monitor's reading.
    static Dependencies forThisMachine(Scheduler& scheduler, DiskGrowthSettings& switches,
                                       DiskHistoryNotifications notifications,
                                       std::function<std::optional<double>()> processorUse,
                                       std::shared_ptr<const PowerProfileWatcher> powerProfile);
  };

  // Starts nothing.
  explicit DiskHistoryMonitor(Dependencies dependencies, QObject* parent = nullptr);
  ~DiskHistoryMonitor() override;

  // Starts the schedule (a second call does nothing); stop() cancels it and any folder walk.
  void start() override;
  void stop() override;

  // Every assignment, also of the same value, writes the key; the recording switch restarts
  // the schedule of a started monitor, also when it is changed through the switches directly.
  bool isEnabled() const override;
  void setEnabled(bool enabled) override;
  bool alertsEnabled() const override;
  void setAlertsEnabled(bool enabled) override;

  const DiskHistoryState& state() const override { return state_.get(); }
  const std::optional<std::string>& measuringLocationID() const override { return measuringLocationID_.get(); }
  bool foldersPaused() const override { return foldersPaused_.get(); }
  bool persistenceFailed() const override { return persistenceFailed_.get(); }
  const std::optional<DiskHistoryStoreFailure>& loadFailure() const override { return loadFailure_.get(); }
  DiskHistoryCapacityStatus capacityStatus() const override { return capacityStatus_.get(); }
  const std::optional<double>& lastCapacityAttempt() const override { return lastCapacityAttempt_.get(); }
  bool isLoaded() const { return isLoaded_.get(); }
  const std::vector<StorageOverviewLocation>& locations() const override { return deps_.locations; }

  // Reads the archive through the worker and publishes it; `done` runs afterwards on the main
  // thread. The disk growth screen calls it when it comes into view.
  void loadIfNeeded(std::function<void()> done = {}) override;
  void observe(QObject* receiver, std::function<void()> changed) override;

 signals:
  // A published property changed.
  void changed();

 private:
  struct Loop;
  struct TickRun;
  struct TickReply;

  void restartLoop();
  void cancelWork();
  bool mayGoOn(const std::shared_ptr<Loop>& loop) const;
  void loopWait(const std::shared_ptr<Loop>& loop, bool first);
  void loopStep(const std::shared_ptr<Loop>& loop);
  void tick(std::function<void()> done);
  void tickAnswered(const std::shared_ptr<TickRun>& run, const TickReply& reply);
  void deliverAlert(const std::shared_ptr<TickRun>& run);
  void releaseAlert(const std::shared_ptr<TickRun>& run, const DiskHistoryAlertReservation& reservation);
  bool alertMayGoOn(const TickRun& run) const;
  void endTick(const std::shared_ptr<TickRun>& run);
  void apply(const DiskHistoryTick& tick);
  void setAwake(bool awake, bool system);
  void switchesChanged();
  double now() const;

  Dependencies deps_;
  bool recording_;  // the recording switch the schedule last ran by
  Observable<DiskHistoryState> state_;
  Observable<std::optional<std::string>> measuringLocationID_;
  Observable<bool> foldersPaused_;
  Observable<bool> persistenceFailed_;
  Observable<std::optional<DiskHistoryStoreFailure>> loadFailure_;
  Observable<DiskHistoryCapacityStatus> capacityStatus_;
  Observable<std::optional<double>> lastCapacityAttempt_;
  Observable<bool> isLoaded_;

  bool isStarted_ = false;
  bool systemAwake_ = true;
  bool displayAwake_ = true;
  std::int64_t generation_ = 0;
  std::shared_ptr<Loop> loop_;
  std::shared_ptr<TickRun> ticking_;  // the tick in progress, alert flow included
  // Declared last: destroyed first, so no worker call outlives what it reports to.
  BackgroundWork queue_{"app.halvendrik.Vesk.disk-history"};
};

}  // namespace vesk
