#pragma once
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Storage/StorageMeasurementConditions.h"
#include "Core/Storage/StorageMeasurementPause.h"
#include "Core/Storage/StorageMeasurementWorker.h"
#include "Core/Storage/StorageOverviewLocation.h"
#include "Core/Storage/StorageOverviewRow.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/ScreenWatcher.h"

namespace vesk {

class SharedScreenWatcher;

class PowerProfileWatcher;

// Runs the detailed measurement of one folder as a session of many small worker slices,
// spaced out so it costs little: it stops advancing while the machine or the display sleeps,
// while the cleanup window is minimized or closed and while the machine's conditions call for
// a hold; mild pressure and low power only slow it. A session ends at the latest six hours
// after it started. Main thread only.
class StorageMeasurementController final : public QObject {
  Q_OBJECT
 public:
  using Result = std::function<void(const StorageOverviewRow&, Clock::Date)>;

  struct Dependencies {
    std::shared_ptr<StorageMeasurementWorker> worker;
    std::function<StorageMeasurementConditions()> conditions;  // one reading, taken before every slice
    std::function<bool()> displayAwakeReader;                  // whether the display is awake now
    std::unique_ptr<ScreenWatcher> systemSleep;   // the machine going to sleep and waking
    std::unique_ptr<ScreenWatcher> displaySleep;  // the display sleeping and waking
    Scheduler* scheduler = nullptr;  // waits, the age limit and the clocks

    // logind's PrepareForSleep, the screen saver's ActiveChanged, the machine's conditions
    // with the app's power-profile watcher (started by the app), and a worker with the
    // interactive limits on `scheduler`'s clock.
    static Dependencies forThisMachine(std::shared_ptr<const PowerProfileWatcher> profile, Scheduler& scheduler,
                                       SharedScreenWatcher& machineSleep, SharedScreenWatcher& screenSaver);
  };

  static constexpr std::chrono::seconds kAgeLimit{21600};
  static constexpr std::chrono::seconds kHoldWait{1};
  static constexpr std::chrono::milliseconds kNormalWait{250};
  static constexpr std::chrono::seconds kSlowWait{1};

  explicit StorageMeasurementController(Dependencies dependencies, QObject* parent = nullptr);
  ~StorageMeasurementController() override;

  // Starts a session unless one runs or the window is unavailable. `onResult` gets the row of
  // a session that ends with a usable one (not unavailable), once, on the main thread.
  void start(const StorageOverviewLocation& location, Result onResult);
  // Ends the running session with the stopped outcome; nothing when none runs.
  void cancel();
  // The cleanup window is shown and not minimized (true), or minimized or closed (false).
  void setWindowAvailable(bool available);
  // Forgets the last session's outcome (a new analysis is starting).
  void clearOutcome();

  bool isMeasuring() const { return session_.has_value(); }
  const std::string& locationTitle() const { return locationTitle_.get(); }
  int64_t scannedEntries() const { return scannedEntries_.get(); }
  uint64_t allocatedBytes() const { return allocatedBytes_.get(); }
  const std::optional<StorageMeasurementPause>& pauseReason() const { return pauseReason_.get(); }
  const StorageMeasurementReasons& slowReasons() const { return slowReasons_.get(); }
  const std::optional<std::string>& outcome() const { return outcome_.get(); }
  bool outcomeIsError() const { return outcomeIsError_.get(); }

 signals:
  // A published property changed.
  void changed();
  // A session started or ended.
  void measuringChanged();

 private:
  struct Session {
    std::string id;
    StorageOverviewLocation location;
    Result onResult;
    Clock::Instant started{};
    bool began = false;
    std::optional<Clock::Instant> nextAttempt;
  };
  struct Loop;
  struct WorkerReply;

  void setAwake(bool awake, bool system);
  void installObservers();
  void launchLoop();
  void run(const std::shared_ptr<Loop>& loop);
  void workerReplied(const std::shared_ptr<Loop>& loop, WorkerReply reply);
  void loopEnded(const std::shared_ptr<Loop>& loop);
  void restartLoop();
  bool loopIsCurrent(const Loop& loop) const;
  bool sessionIs(const std::string& id) const { return session_ && session_->id == id; }
  void expire();
  void finish(const std::optional<StorageOverviewRow>& result, Clock::Date date);
  void dropWalk(const std::string& sessionID);
  void setSession(std::optional<Session> session);
  Clock::Instant now() const { return scheduler_->clock().continuous(); }

  Dependencies deps_;
  Scheduler* scheduler_;
  std::optional<Session> session_;
  Observable<std::string> locationTitle_;
  Observable<int64_t> scannedEntries_;
  Observable<uint64_t> allocatedBytes_;
  Observable<std::optional<StorageMeasurementPause>> pauseReason_;
  Observable<StorageMeasurementReasons> slowReasons_;
  Observable<std::optional<std::string>> outcome_;
  Observable<bool> outcomeIsError_;
  std::shared_ptr<Loop> loop_;
  std::unique_ptr<Scheduler::Timer> expiry_;
  int64_t epoch_ = 0;
  bool systemAwake_ = true;
  bool displayAwake_ = true;
  bool windowAvailable_ = true;
  bool observersInstalled_ = false;
  std::optional<StorageMeasurementPause> resourcePause_;
  // Declared last: destroyed first, so no worker call outlives what it reports to.
  BackgroundWork queue_{"app.halvendrik.Vesk.storage-measurement"};
};

}  // namespace vesk
