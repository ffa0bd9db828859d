/*
 * Repeats a pass with a sleep between the end of one and the start of the next. loop() runs a
 * pass, its completion schedules the sleep, and the timer calls loop() again. runNow() shares the
 * busy flag with the loop, so passes never overlap.
 */
#include "PlatformUI/PeriodicTask.h"

#include "Platform/Log.h"

namespace vesk {

// Timers and completions hold this weakly, so one that fires after the task is gone does nothing.
struct PeriodicTask::State : std::enable_shared_from_this<State> {
  Scheduler& scheduler;
  Duration interval;
  Duration tolerance;
  Pass pass;
  bool running = false;
  bool busy = false;
  // Tells the current loop from earlier ones. If start() gives 1, stop() 2 and a new start() 3, a
  // pass left from loop 1 finishes without scheduling a second chain of sleeps.
  unsigned long long generation = 0;
  std::unique_ptr<Scheduler::Timer> sleep;

  State(Scheduler& s, Duration i, Duration t, Pass p) : scheduler(s), interval(i), tolerance(t), pass(std::move(p)) {}

  // Runs a pass unless one is in flight; `then` runs when it has finished.
  bool runPass(std::function<void(State&)> then) {
    if (busy) return false;
    busy = true;
    std::weak_ptr<State> weak = weak_from_this();
    // Makes repeated calls of the completion harmless; a late duplicate could otherwise clear the
    // flag of a newer pass.
    auto finished = std::make_shared<bool>(false);
    pass([weak, finished, then = std::move(then)] {
      if (*finished) return;
      *finished = true;
      if (auto self = weak.lock()) {
        self->busy = false;
        if (then) then(*self);
      }
    });
    return true;
  }

  void loop(unsigned long long gen) {
    auto sleepAgain = [gen](State& self) {
      if (self.running && self.generation == gen) self.scheduleSleep(gen);
    };
    // When another pass is in flight, this turn is skipped and the loop sleeps a full interval.
    if (!runPass(sleepAgain)) sleepAgain(*this);
  }

  void scheduleSleep(unsigned long long gen) {
    std::weak_ptr<State> weak = weak_from_this();
    sleep = scheduler.schedule(interval, tolerance, [weak, gen] {
      auto self = weak.lock();
      if (!self || !self->running || self->generation != gen) return;
      self->sleep.reset();  // schedulers keep the running call alive themselves
      self->loop(gen);
    });
  }
};

PeriodicTask::PeriodicTask(Scheduler& scheduler, Duration interval, Duration tolerance, Pass pass)
    : state_(std::make_shared<State>(scheduler, interval, tolerance, std::move(pass))) {}

PeriodicTask::~PeriodicTask() { stop(); }

// An exception is logged and `done` still called; otherwise the busy flag would stay set and block
// later passes.
PeriodicTask::Pass PeriodicTask::synchronous(std::function<void()> work) {
  return [work = std::move(work)](Done done) {
    try {
      work();
    } catch (const std::exception& error) {
      static const Log log("PeriodicTask");
      log.error(std::string("A periodic pass failed: ") + error.what());
    }
    done();
  };
}

void PeriodicTask::start() {
  if (state_->running) return;
  state_->running = true;
  state_->loop(++state_->generation);
}

// A pass in flight is not interrupted; it stays busy until its completion.
void PeriodicTask::stop() {
  state_->running = false;
  ++state_->generation;
  state_->sleep.reset();
}

// Leaves any pending sleep as it is, and works while the loop is stopped.
bool PeriodicTask::runNow() { return state_->runPass({}); }

bool PeriodicTask::isRunning() const { return state_->running; }
bool PeriodicTask::isBusy() const { return state_->busy; }
bool PeriodicTask::isSleeping() const { return state_->sleep != nullptr; }

// Applies from the next sleep; one already scheduled keeps its old interval.
void PeriodicTask::setInterval(Duration interval, Duration tolerance) {
  state_->interval = interval;
  state_->tolerance = tolerance;
}

}  // namespace vesk
