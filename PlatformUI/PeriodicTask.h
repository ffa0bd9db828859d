#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "PlatformUI/Scheduler.h"

namespace vesk {

// "Work, then sleep N s with tolerance T" on the main thread. A pass runs at start(), and the
// next pass `interval` after the previous one finished, so a slow pass delays the next rather
// than overlapping it. runNow() runs an extra pass unless one is in flight (the re-entrancy
// flag a manual refresh shares with the loop); the loop finding a pass in flight skips its
// turn and sleeps again. stop() cancels the sleep and clears the handle; a pass in flight
// finishes but schedules nothing.
class PeriodicTask {
 public:
  using Duration = Scheduler::Duration;
  using Done = std::function<void()>;
  // An asynchronous pass: calls `done` on the main thread when it has finished (once).
  using Pass = std::function<void(Done done)>;

  PeriodicTask(Scheduler& scheduler, Duration interval, Duration tolerance, Pass pass);
  // A synchronous pass: finished when it returns.
  static Pass synchronous(std::function<void()> work);
  ~PeriodicTask();
  PeriodicTask(const PeriodicTask&) = delete;
  PeriodicTask& operator=(const PeriodicTask&) = delete;

  void start();
  void stop();
  bool runNow();

  bool isRunning() const;  // started and not stopped
  bool isBusy() const;     // a pass is in flight
  bool isSleeping() const; // a sleep is scheduled
  // Takes effect from the next sleep.
  void setInterval(Duration interval, Duration tolerance);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vesk
