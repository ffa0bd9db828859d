/*
 * Measures one folder at a time through a chain of worker calls on queue_. start() opens a
 * session, and run() checks its age, the wait and the machine's resources before it queues one
 * begin or step. workerReplied() stores the progress, sets the time of the next attempt and calls
 * run() again until a result arrives. Sleep, waking and window changes raise epoch_, and a Loop
 * that carries an older epoch ends instead of going on. cancel() and finish() close the session
 * and have the worker drop its walk.
 */
#include "App/Storage/StorageMeasurementController.h"

#include <QUuid>

#include <utility>

#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"
#include "PlatformUI/SharedScreenWatcher.h"
#include "PlatformUI/PowerProfileWatcher.h"

namespace vesk {
namespace {

std::string newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace

// One run of the measurement loop: the session and epoch it was launched for, its
// cancellation and the wait it is in, if any.
struct StorageMeasurementController::Loop {
  std::string id;
  std::string sessionID;
  int64_t epoch = 0;
  // Shared because the queued work holds it too, and may still be running when the controller has
  // let go of the loop.
  std::shared_ptr<std::stop_source> stop = std::make_shared<std::stop_source>();
  std::unique_ptr<Scheduler::Timer> timer;
};

// How one worker call went.
struct StorageMeasurementController::WorkerReply {
  enum class Error { none, cancelled, failed };
  std::optional<StorageMeasurementUpdate> update;
  Error error = Error::none;
  StorageMeasurementPace pace = StorageMeasurementPace::normal;
};

StorageMeasurementController::Dependencies StorageMeasurementController::Dependencies::forThisMachine(
    std::shared_ptr<const PowerProfileWatcher> profile, Scheduler& scheduler, SharedScreenWatcher& machineSleep,
    SharedScreenWatcher& screenSaver) {
  Dependencies deps;
  deps.scheduler = &scheduler;
  const Clock& clock = scheduler.clock();
  // The worker keeps a reference to the scheduler's clock, so the scheduler must outlive it.
  deps.worker = std::make_shared<StorageMeasurementWorker>([&clock] { return clock.continuous(); },
                                                           StorageMeasurementWorker::Limits{});
  deps.conditions = [profile] { return StorageMeasurementConditions::current(profile->isPowerSaver()); };
  // The screen saver tells its state only when it changes: until then the display counts as awake.
  deps.displayAwakeReader = [] { return true; };
  deps.systemSleep = machineSleep.watch();
  deps.displaySleep = screenSaver.watch();
  return deps;
}

StorageMeasurementController::StorageMeasurementController(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      scheduler_(deps_.scheduler),
      locationTitle_({}, [this] { emit changed(); }),
      scannedEntries_(0, [this] { emit changed(); }),
      allocatedBytes_(0, [this] { emit changed(); }),
      pauseReason_({}, [this] { emit changed(); }),
      slowReasons_({}, [this] { emit changed(); }),
      outcome_({}, [this] { emit changed(); }),
      outcomeIsError_(false, [this] { emit changed(); }) {}

StorageMeasurementController::~StorageMeasurementController() {
  // The watchers' callbacks hold a bare this, so they are stopped before the members they change
  // are destroyed.
  if (deps_.systemSleep) deps_.systemSleep->stop();
  if (deps_.displaySleep) deps_.displaySleep->stop();
  queue_.cancelAll();
}

// start(), cancel() and finish() open and close the session through here, so that
// measuringChanged() goes out each time.
void StorageMeasurementController::setSession(std::optional<Session> session) {
  session_ = std::move(session);
  emit measuringChanged();
}

void StorageMeasurementController::start(const StorageOverviewLocation& location, Result onResult) {
  // A request made during a session or without an available window is dropped, and its onResult is
  // never called.
  if (session_ || !windowAvailable_) return;
  Session session;
  session.id = newIdentifier();
  session.location = location;
  session.onResult = std::move(onResult);
  session.started = now();
  // Copied before the session is moved away, for the expiry callback below.
  const std::string id = session.id;
  setSession(std::move(session));
  locationTitle_ = location.title;
  scannedEntries_ = 0;
  allocatedBytes_ = 0;
  outcome_ = std::nullopt;
  outcomeIsError_ = false;
  slowReasons_ = StorageMeasurementReasons{};
  resourcePause_.reset();
  displayAwake_ = deps_.displayAwakeReader();
  installObservers();
  // This timer is separate from the loop, so a session that is paused, and has no loop to check
  // its age, still ends. The id check keeps a late call from ending a newer session.
  expiry_ = scheduler_->schedule(kAgeLimit, Scheduler::Duration::zero(), [this, id] {
    if (sessionIs(id)) expire();
  });
  restartLoop();
}

void StorageMeasurementController::cancel() {
  if (!session_) return;
  // Together with the stop request this makes the running loop stale. Since loop_ is cleared as
  // well, loopEnded() will ignore it when its worker call comes back.
  ++epoch_;
  if (loop_) {
    loop_->stop->request_stop();
    loop_->timer.reset();
    loop_.reset();
  }
  expiry_.reset();
  // dropWalk() needs the id after the session is gone.
  const std::string id = session_->id;
  setSession(std::nullopt);
  pauseReason_ = std::nullopt;
  slowReasons_ = StorageMeasurementReasons{};
  resourcePause_.reset();
  outcome_ = localized("Detailed measurement stopped. The previous estimate is kept.");
  outcomeIsError_ = false;
  dropWalk(id);
}

void StorageMeasurementController::expire() {
  // cancel() sets its own message and clears the error flag, so both are overwritten afterwards.
  cancel();
  outcome_ = localized("Detailed measurement reached its time limit. The previous estimate is kept.");
  outcomeIsError_ = true;
}

void StorageMeasurementController::clearOutcome() {
  outcome_ = std::nullopt;
  outcomeIsError_ = false;
}

void StorageMeasurementController::setWindowAvailable(bool available) {
  if (windowAvailable_ == available) return;
  // Remembered without a session too, because start() refuses to begin while the window is
  // unavailable.
  windowAvailable_ = available;
  if (session_) restartLoop();
}

void StorageMeasurementController::setAwake(bool awake, bool system) {
  bool& flag = system ? systemAwake_ : displayAwake_;
  if (flag == awake) return;
  flag = awake;
  if (session_) restartLoop();
}

// A change that the running loop must not outlive: a new epoch, the loop cancelled (a loop in
// a wait ends at once; one waiting for the worker ends when the worker answers), a new choice.
void StorageMeasurementController::restartLoop() {
  ++epoch_;
  if (loop_) {
    loop_->stop->request_stop();
    if (loop_->timer) {
      loop_->timer.reset();
      loop_.reset();
    }
  }
  launchLoop();
}

void StorageMeasurementController::installObservers() {
  // The watchers are started with the first measurement and keep running between sessions, so a
  // second start() must not start them again.
  if (observersInstalled_) return;
  observersInstalled_ = true;
  if (deps_.systemSleep)
    deps_.systemSleep->start([this] { setAwake(false, true); }, [this] { setAwake(true, true); });
  if (deps_.displaySleep)
    deps_.displaySleep->start([this] { setAwake(false, false); }, [this] { setAwake(true, false); });
}

void StorageMeasurementController::launchLoop() {
  if (!session_) return;
  // A pause may have lasted past the limit, so the age is checked before a loop is made.
  if (now() - session_->started >= kAgeLimit) {
    expire();
    return;
  }
  if (!systemAwake_ || !displayAwake_ || !windowAvailable_) {
    // A minimized window takes precedence over sleep.
    pauseReason_ = windowAvailable_ ? StorageMeasurementPause::asleep() : StorageMeasurementPause::hidden();
    return;
  }
  // Brings back the resource pause that a hidden window or sleep had covered, until run() takes a
  // new reading.
  pauseReason_ = resourcePause_;
  if (loop_) return;  // a cancelled loop is ending and hands over when it does
  loop_ = std::make_shared<Loop>();
  loop_->id = newIdentifier();
  loop_->sessionID = session_->id;
  loop_->epoch = epoch_;
  run(loop_);
}

// The session id is compared as well as the epoch, because the session may have ended or been
// replaced while the loop waited for a reply.
bool StorageMeasurementController::loopIsCurrent(const Loop& loop) const {
  return sessionIs(loop.sessionID) && epoch_ == loop.epoch && systemAwake_ && displayAwake_ && windowAvailable_;
}

// Each pass ends the loop, sets a timer that calls run() again, or queues one worker call whose
// reply continues the chain. Only a resource hold goes round again, so that the wait it has just
// set is handled by the timer branch.
void StorageMeasurementController::run(const std::shared_ptr<Loop>& loop) {
  for (;;) {
    if (!loopIsCurrent(*loop) || loop->stop->stop_requested()) return loopEnded(loop);
    if (now() - session_->started >= kAgeLimit) {
      expire();
      return loopEnded(loop);
    }
    if (session_->nextAttempt && now() < *session_->nextAttempt) {
      // The loop owns the timer, so a strong pointer in the timer's callback would make the two
      // keep each other alive.
      std::weak_ptr<Loop> weak = loop;
      loop->timer = scheduler_->schedule(*session_->nextAttempt - now(), Scheduler::Duration::zero(), [this, weak] {
        if (auto waiting = weak.lock()) run(waiting);
      });
      return;
    }
    const StorageMeasurementConditions reading = deps_.conditions();
    StorageMeasurementReasons hold = reading.holdReasons();
    if (!hold.empty()) {
      pauseReason_ = StorageMeasurementPause::resources(hold);
      // Kept apart from pauseReason_, which sleep or a hidden window can overwrite. The line above
      // copies hold and this one moves it, so their order matters.
      resourcePause_ = StorageMeasurementPause::resources(std::move(hold));
      slowReasons_ = StorageMeasurementReasons{};
      session_->nextAttempt = now() + kHoldWait;
      continue;
    }
    pauseReason_ = std::nullopt;
    resourcePause_.reset();
    slowReasons_ = reading.slowReasons();
    const StorageMeasurementPace pace =
        slowReasons_->empty() ? StorageMeasurementPace::normal : StorageMeasurementPace::slow;
    // The queued work gets copies of what it needs, so it reads neither session_ nor loop_, which
    // can change while it runs.
    const bool began = session_->began;
    const StorageOverviewLocation location = session_->location;
    const std::string sessionID = session_->id;
    const Clock::Date date = scheduler_->clock().now();
    std::shared_ptr<StorageMeasurementWorker> worker = deps_.worker;
    std::shared_ptr<std::stop_source> loopStop = loop->stop;
    queue_.run(
        this,
        [=](std::stop_token queueStop) {
          // Joins two ways to cancel: the queue's token and the loop's own stop. Both callbacks
          // refer to this source, so it is declared before them and destroyed after them.
          std::stop_source stop;
          std::stop_callback fromQueue(queueStop, [&stop] { stop.request_stop(); });
          std::stop_callback fromLoop(loopStop->get_token(), [&stop] { stop.request_stop(); });
          WorkerReply reply;
          reply.pace = pace;
          // Exceptions are turned into a value in the reply, which lets workerReplied() tell a
          // cancelled call from a failed one.
          try {
            reply.update = began ? worker->step(sessionID, pace, date, stop.get_token())
                                 : worker->begin(sessionID, location, date, stop.get_token());
          } catch (const ProcessRunner::CancellationError&) {
            reply.error = WorkerReply::Error::cancelled;
          } catch (const std::exception&) {
            reply.error = WorkerReply::Error::failed;
          }
          return reply;
        },
        [this, loop](WorkerReply reply) { workerReplied(loop, std::move(reply)); });
    return;
  }
}

void StorageMeasurementController::workerReplied(const std::shared_ptr<Loop>& loop, WorkerReply reply) {
  // Set even when the loop is stale, as long as its session is still open, so a restart does not
  // cut the wait between two worker calls short.
  if (sessionIs(loop->sessionID))
    session_->nextAttempt = now() + (reply.pace == StorageMeasurementPace::slow
                                         ? std::chrono::duration_cast<Scheduler::Duration>(kSlowWait)
                                         : std::chrono::duration_cast<Scheduler::Duration>(kNormalWait));
  if (reply.error != WorkerReply::Error::none) {
    // A cancelled loop's cancelled call is how a stale loop ends; anything else ends the session.
    const bool quiet = reply.error == WorkerReply::Error::cancelled && loop->stop->stop_requested();
    if (!quiet && sessionIs(loop->sessionID) && epoch_ == loop->epoch)
      finish(std::nullopt, scheduler_->clock().now());
    return loopEnded(loop);
  }
  // Recorded before the check for a stale loop: the worker has already begun this session, so the
  // next loop must call step() and not begin() again.
  if (sessionIs(loop->sessionID)) session_->began = true;
  if (!loopIsCurrent(*loop) || loop->stop->stop_requested()) return loopEnded(loop);
  scannedEntries_ = reply.update->scannedEntries;
  allocatedBytes_ = reply.update->allocatedBytes;
  // A reply without an error carries an update. One without a result is just progress, and the
  // chain goes on.
  if (reply.update->result) {
    finish(reply.update->result, reply.update->finishedAt.value_or(scheduler_->clock().now()));
    return loopEnded(loop);
  }
  run(loop);
}

void StorageMeasurementController::loopEnded(const std::shared_ptr<Loop>& loop) {
  // A loop that was dropped or replaced has nothing to hand over. If the epoch has moved on while
  // the session is open, restartLoop() left the new start to this point.
  if (loop_ != loop) return;
  loop_.reset();
  if (session_ && epoch_ != loop->epoch) launchLoop();
}

void StorageMeasurementController::finish(const std::optional<StorageOverviewRow>& result, Clock::Date date) {
  // Moved out first, because the id and onResult are needed after session_ is cleared.
  Session session = std::move(*session_);
  setSession(std::nullopt);
  loop_.reset();
  expiry_.reset();
  pauseReason_ = std::nullopt;
  slowReasons_ = StorageMeasurementReasons{};
  resourcePause_.reset();
  // A row marked unavailable counts as a failure, so onResult is not called for it.
  const bool error = !result || result->status == StorageOverviewStatus::unavailable;
  outcomeIsError_ = error;
  outcome_ = error ? localized("Detailed measurement could not finish. The previous estimate is kept.")
                   : localized("Detailed measurement finished. Any remaining limitations are listed by the folder.");
  dropWalk(session.id);
  // Comes last, when session_ is already empty, so the callback can start the next measurement.
  if (!error && session.onResult) session.onResult(*result, date);
}

void StorageMeasurementController::dropWalk(const std::string& sessionID) {
  // The queued work holds the worker and a copy of the id, not this, so it does not depend on the
  // controller's members.
  std::shared_ptr<StorageMeasurementWorker> worker = deps_.worker;
  queue_.run([worker, sessionID](std::stop_token) { worker->cancel(sessionID); });
}

}  // namespace vesk
