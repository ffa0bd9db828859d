/*
 * Runs the recording schedule on the main thread and passes file work to a background queue. Each
 * start, stop, wake, sleep or recording change goes through cancelWork, which raises generation_;
 * answers compare the generation they captured with the current one to see whether they still
 * count. A running schedule loads the archive, waits, ticks and waits again, each step starting
 * the next from its answer. A tick that finds a rapid loss continues into the alert flow: ask,
 * reserve, deliver, and release if nothing was shown. Worker results reach the published fields
 * through apply.
 */
#include "App/DiskHistory/DiskHistoryMonitor.h"

#include <QDBusConnection>
#include <QPointer>

#include <utility>

#include "App/Settings/DiskGrowthSettings.h"
#include "Platform/Dates.h"
#include "PlatformUI/DBusScreenWatcher.h"
#include "PlatformUI/PowerProfileWatcher.h"

namespace vesk {

// One run of the schedule: the generation it belongs to and the wait it is in.
struct DiskHistoryMonitor::Loop {
  std::int64_t generation = 0;
  std::unique_ptr<Scheduler::Timer> timer;
};

// One tick, from the worker call through the alert flow.
struct DiskHistoryMonitor::TickRun {
  // The generation at the start of the tick; the alert flow stops going forward once it differs
  // from the monitor's.
  std::int64_t generation = 0;
  // One date serves the whole tick, so sampling, the loss check, reserving and releasing all refer
  // to the same moment.
  double now = 0;
  std::function<void()> done;
  BackgroundWork::Handle work;
  // True from queueing until the worker's answer. Only in this phase may cancelWork drop the tick;
  // later a reservation may be open, and the alert flow has to finish by itself to hand it back.
  bool awaitingWorker = false;
};

// The conditions the tick was judged by, and the worker's answer.
struct DiskHistoryMonitor::TickReply {
  DiskHistoryConditions conditions;
  DiskHistoryTick tick;
};

DiskHistoryMonitor::Dependencies DiskHistoryMonitor::Dependencies::forThisMachine(
    Scheduler& scheduler, DiskGrowthSettings& switches, DiskHistoryNotifications notifications,
    std::function<std::optional<double>()> processorUse,
    std::shared_ptr<const PowerProfileWatcher> powerProfile) {
  Dependencies deps;
  deps.switches = &switches;
  DiskHistoryWorker::Dependencies workerDeps = DiskHistoryWorker::Dependencies::forThisMachine();
  // Copied before the next line moves workerDeps away, so the screen lists the same folders the
  // worker was given.
  deps.locations = workerDeps.locations;
  deps.worker = std::make_shared<DiskHistoryWorker>(std::move(workerDeps));
  deps.notifications = std::move(notifications);
  deps.processorUse = std::move(processorUse);
  deps.powerSaver = [profile = std::move(powerProfile)] { return profile->isPowerSaver(); };
  deps.readMachine = [] { return MachineConditions::read(); };
  // The screen saver tells its state only when it changes: until then the display counts as awake.
  deps.displayAwakeReader = [] { return true; };
  // A connection name that was never opened stands for "no such bus", so each watcher hears
  // only its own source.
  const QDBusConnection none(QStringLiteral("app.halvendrik.Vesk.no-bus"));
  deps.systemSleep = std::make_unique<DBusScreenWatcher>(none, QDBusConnection::systemBus());
  deps.displaySleep = std::make_unique<DBusScreenWatcher>(QDBusConnection::sessionBus(), none);
  deps.scheduler = &scheduler;
  return deps;
}

// deps_ is declared before recording_, so the switch can be read from it here; `dependencies`
// itself has already been moved from. The observables all report through the one changed() signal.
DiskHistoryMonitor::DiskHistoryMonitor(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      recording_(deps_.switches->isEnabled()),
      state_({}, [this] { emit changed(); }),
      measuringLocationID_({}, [this] { emit changed(); }),
      foldersPaused_(false, [this] { emit changed(); }),
      persistenceFailed_(false, [this] { emit changed(); }),
      loadFailure_({}, [this] { emit changed(); }),
      capacityStatus_(DiskHistoryCapacityStatus::waiting, [this] { emit changed(); }),
      lastCapacityAttempt_({}, [this] { emit changed(); }),
      isLoaded_(false, [this] { emit changed(); }) {
  connect(deps_.switches, &DiskGrowthSettings::changed, this, &DiskHistoryMonitor::switchesChanged);
}

// The watchers' callbacks hold a bare `this`, so they are stopped before the members go.
DiskHistoryMonitor::~DiskHistoryMonitor() {
  deps_.systemSleep->stop();
  deps_.displaySleep->stop();
  queue_.cancelAll();
}

double DiskHistoryMonitor::now() const { return Dates::secondsSince2001(deps_.scheduler->clock().now()); }

bool DiskHistoryMonitor::isEnabled() const { return deps_.switches->isEnabled(); }
bool DiskHistoryMonitor::alertsEnabled() const { return deps_.switches->alertsEnabled(); }

void DiskHistoryMonitor::setEnabled(bool enabled) {
  // Compared before the write, because switchesChanged updates recording_ during it. Writing an
  // unchanged value would not restart anything by itself, so that case restarts here.
  const bool same = enabled == recording_;
  deps_.switches->setEnabled(enabled);  // a change restarts through switchesChanged
  if (same && isStarted_) restartLoop();
}

// Linux's notification services ask no permission: an alert that cannot be shown is answered
// by canDeliver and deliver, so switching alerts on has nothing more to do.
void DiskHistoryMonitor::setAlertsEnabled(bool enabled) { deps_.switches->setAlertsEnabled(enabled); }

// The settings send one signal for both switches. Comparing with recording_ keeps a change of the
// alert switch from restarting the schedule and its first wait; it only redraws.
void DiskHistoryMonitor::switchesChanged() {
  if (isEnabled() != recording_) {
    recording_ = isEnabled();
    if (isStarted_) restartLoop();
  }
  emit changed();
}

void DiskHistoryMonitor::observe(QObject* receiver, std::function<void()> changed) {
  connect(this, &DiskHistoryMonitor::changed, receiver, std::move(changed));
}

void DiskHistoryMonitor::start() {
  if (isStarted_) return;
  isStarted_ = true;
  displayAwake_ = deps_.displayAwakeReader();
  deps_.systemSleep->start([this] { setAwake(false, true); }, [this] { setAwake(true, true); });
  deps_.displaySleep->start([this] { setAwake(false, false); }, [this] { setAwake(true, false); });
  restartLoop();
}

void DiskHistoryMonitor::stop() {
  isStarted_ = false;
  cancelWork();
  deps_.systemSleep->stop();
  deps_.displaySleep->stop();
}

// Either flag going false stops the schedule, and it resumes only when both are true: if the
// machine wakes while its screens still sleep, restartLoop cancels and returns.
void DiskHistoryMonitor::setAwake(bool awake, bool system) {
  (system ? systemAwake_ : displayAwake_) = awake;
  if (isStarted_) restartLoop();
}

// Ends the current schedule without starting another. A tick already in its alert flow stays in
// ticking_, and its next alertMayGoOn check fails on the new generation.
void DiskHistoryMonitor::cancelWork() {
  ++generation_;
  loop_.reset();  // drops a pending wait
  if (ticking_ && ticking_->awaitingWorker) {
    // The worker call is cancelled (a walk slice stops and the walk ends with its partial
    // sample); its answer is never delivered, so the tick ends here.
    ticking_->work.cancel();
    ticking_.reset();
  }
  // Taken after the increment, so the answer to the pause counts for the new generation and is
  // dropped only if another cancel follows. An empty answer leaves the published state as it is.
  const std::int64_t generation = generation_;
  const double date = now();
  std::shared_ptr<DiskHistoryWorker> worker = deps_.worker;
  queue_.run(
      this, [worker, date](std::stop_token) { return worker->pauseFolders(date); },
      [this, generation](std::optional<DiskHistoryTick> tick) {
        if (tick && generation_ == generation) apply(*tick);
      });
  measuringLocationID_ = std::nullopt;
}

// The pause queued by cancelWork comes before the load on the serial queue, so the archive is read
// after folder work was paused.
void DiskHistoryMonitor::restartLoop() {
  cancelWork();
  if (!isStarted_ || !systemAwake_ || !displayAwake_) return;
  auto loop = std::make_shared<Loop>();
  loop->generation = generation_;
  loop_ = loop;
  // Callbacks hold the loop weakly: loop_ alone keeps it alive, and a strong reference in the
  // timer's callback would form a cycle through loop->timer.
  std::weak_ptr<Loop> weak = loop;
  loadIfNeeded([this, weak] {
    if (auto running = weak.lock(); running && mayGoOn(running)) loopWait(running, true);
  });
}

bool DiskHistoryMonitor::mayGoOn(const std::shared_ptr<Loop>& loop) const {
  return loop == loop_ && loop->generation == generation_ && isStarted_ && systemAwake_ && displayAwake_;
}

// With recording on, the first wait is 60 seconds with 10 of tolerance and later ones 30 with 5.
// With recording off each wait is 86400 seconds, the first included, since restartLoop has just
// read the archive.
void DiskHistoryMonitor::loopWait(const std::shared_ptr<Loop>& loop, bool first) {
  const Scheduler::Duration delay = !isEnabled() ? kIdleInterval : first ? kFirstTickDelay : kTickInterval;
  const Scheduler::Duration tolerance = first ? kFirstTickTolerance : kTickTolerance;
  std::weak_ptr<Loop> weak = loop;
  loop->timer = deps_.scheduler->schedule(delay, tolerance, [this, weak] {
    if (auto running = weak.lock(); running && mayGoOn(running)) loopStep(running);
  });
}

// The next wait is scheduled only once this step has answered, so steps of one loop never overlap
// and the interval counts from the end of the work.
void DiskHistoryMonitor::loopStep(const std::shared_ptr<Loop>& loop) {
  std::weak_ptr<Loop> weak = loop;
  auto next = [this, weak] {
    if (auto running = weak.lock(); running && mayGoOn(running)) loopWait(running, false);
  };
  if (isEnabled()) {
    tick(std::move(next));
    return;
  }
  const double date = now();
  std::shared_ptr<DiskHistoryWorker> worker = deps_.worker;
  queue_.run(
      this, [worker, date](std::stop_token stop) { return worker->load(date, stop); },
      [this, weak, next = std::move(next)](DiskHistoryTick tick) {
        if (auto running = weak.lock(); running && running->generation == generation_) apply(tick);
        // Called for a stale answer too; `next` checks for itself whether its loop may go on.
        next();
      });
}

// `done` runs even when the generation changed meanwhile and the result was not applied, so a
// caller that depends on the schedule checks again, as restartLoop does.
void DiskHistoryMonitor::loadIfNeeded(std::function<void()> done) {
  const std::int64_t generation = generation_;
  const double date = now();
  std::shared_ptr<DiskHistoryWorker> worker = deps_.worker;
  queue_.run(
      this, [worker, date](std::stop_token stop) { return worker->load(date, stop); },
      [this, generation, done = std::move(done)](DiskHistoryTick tick) {
        if (generation_ == generation) apply(tick);
        if (done) done();
      });
}

void DiskHistoryMonitor::tick(std::function<void()> done) {
  // A refused tick still calls `done`, otherwise the loop would stop here. This happens when an
  // alert flow from an earlier schedule is still open: the new loop waits another interval and
  // tries again.
  if (!isEnabled() || !systemAwake_ || !displayAwake_ || ticking_) {
    done();
    return;
  }
  auto run = std::make_shared<TickRun>();
  run->generation = generation_;
  run->now = now();
  run->done = std::move(done);
  run->awaitingWorker = true;
  ticking_ = run;
  // Power and processor are known here; memory, heat and load are read on the queue, off the
  // main thread.
  const bool powerSaver = deps_.powerSaver();
  const std::optional<double> processorUse = deps_.processorUse();
  std::shared_ptr<DiskHistoryWorker> worker = deps_.worker;
  std::function<MachineConditions()> readMachine = deps_.readMachine;
  const double date = run->now;
  run->work = queue_.run(
      this,
      [worker, readMachine, powerSaver, processorUse, date](std::stop_token stop) {
        TickReply reply;
        reply.conditions = DiskHistoryConditions::from(readMachine(), powerSaver, processorUse);
        // Folder measurement is allowed only if no condition is busy; the tick itself is requested
        // either way.
        reply.tick = worker->tick(date, !reply.conditions.anyBusy(), stop);
        return reply;
      },
      [this, run](const TickReply& reply) { tickAnswered(run, reply); });
}

void DiskHistoryMonitor::tickAnswered(const std::shared_ptr<TickRun>& run, const TickReply& reply) {
  run->awaitingWorker = false;
  // A cancelled run is no longer in ticking_, so its answer changes nothing.
  if (ticking_ != run) return;
  foldersPaused_ = reply.conditions.anyBusy();
  if (generation_ != run->generation || !isEnabled() || !systemAwake_ || !displayAwake_) return endTick(run);
  apply(reply.tick);
  const DiskHistoryState& history = state_.get();
  // Only a tick that took a new volume sample can raise an alert, and not while saving fails,
  // since the reservation that prevents repeats is stored in the archive. The empty check has to
  // come before back().
  const bool loss = reply.tick.didSampleVolume && alertsEnabled() && !persistenceFailed() &&
                    !history.volumeSamples.empty() &&
                    history.rapidLoss(run->now, history.volumeSamples.back().volumeID).has_value();
  if (!loss) return endTick(run);
  // The answer may come after the monitor is gone, and unlike the queue's callbacks it is not tied
  // to this object; the guarded pointer turns null then.
  QPointer<DiskHistoryMonitor> self(this);
  deps_.notifications.canDeliver([self, run](bool canDeliver) {
    if (!self) return;
    if (!canDeliver || !self->alertMayGoOn(*run)) return self->endTick(run);
    self->deliverAlert(run);
  });
}

bool DiskHistoryMonitor::alertMayGoOn(const TickRun& run) const {
  return generation_ == run.generation && isEnabled() && alertsEnabled() && systemAwake_ && displayAwake_;
}

// Reserves before showing, so the archive already holds the alert when the notification appears.
// No reservation means there is nothing to announce and the tick ends.
void DiskHistoryMonitor::deliverAlert(const std::shared_ptr<TickRun>& run) {
  std::shared_ptr<DiskHistoryWorker> worker = deps_.worker;
  const double date = run->now;
  queue_.run(
      this, [worker, date](std::stop_token stop) { return worker->reserveAlert(date, stop); },
      [this, run](const DiskHistoryTick& tick) {
        apply(tick);
        if (!tick.alertReservation) return endTick(run);
        const DiskHistoryAlertReservation reservation = *tick.alertReservation;
        // Sleep, a restart or a switch may have intervened while the worker reserved; the
        // reservation is then returned unshown.
        if (!alertMayGoOn(*run)) return releaseAlert(run, reservation);
        QPointer<DiskHistoryMonitor> self(this);
        deps_.notifications.deliver(reservation.comparison, [self, run, reservation](bool delivered) {
          if (!self) return;
          if (delivered) return self->endTick(run);
          // Not shown: hand the reservation back so a later tick can announce the loss.
          self->releaseAlert(run, reservation);
        });
      });
}

void DiskHistoryMonitor::releaseAlert(const std::shared_ptr<TickRun>& run,
                                      const DiskHistoryAlertReservation& reservation) {
  std::shared_ptr<DiskHistoryWorker> worker = deps_.worker;
  const double date = run->now;
  // The alert date from before the reservation goes back to the worker so that it can be restored.
  const std::optional<double> previous = reservation.previousAlertDate;
  queue_.run(
      this, [worker, date, previous](std::stop_token) { return worker->releaseAlertReservation(date, previous); },
      [this, run](const DiskHistoryTick& tick) {
        apply(tick);
        endTick(run);
      });
}

void DiskHistoryMonitor::endTick(const std::shared_ptr<TickRun>& run) {
  if (ticking_ == run) ticking_.reset();
  // Emptied before it is called, so the continuation runs at most once; ticking_ is already clear
  // by then and the continuation finds no tick in progress.
  if (run->done) std::exchange(run->done, nullptr)();
}

// foldersPaused_ is not part of a tick: tickAnswered sets it from the machine's conditions.
// isLoaded_ turns true with the first applied result and is not reset afterwards.
void DiskHistoryMonitor::apply(const DiskHistoryTick& tick) {
  state_ = tick.state;
  measuringLocationID_ = tick.measuringLocationID;
  persistenceFailed_ = tick.persistenceFailed;
  loadFailure_ = tick.loadFailure;
  capacityStatus_ = tick.capacityStatus;
  lastCapacityAttempt_ = tick.lastCapacityAttempt;
  isLoaded_ = true;
}

}  // namespace vesk
