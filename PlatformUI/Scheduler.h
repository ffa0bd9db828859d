#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Clock.h"

namespace vesk {

// One-shot timers on the main thread measured on the continuous clock (time the machine
// spends asleep counts). Injectable: the app uses the Qt event loop, tests a ManualScheduler
// that runs timers as they advance virtual time.
class Scheduler {
 public:
  using Duration = std::chrono::nanoseconds;

  // A scheduled call. Destroying it cancels the call; a cancelled call never runs and is no error.
  class Timer {
   public:
    virtual ~Timer() = default;
  };

  virtual ~Scheduler() = default;

  // Calls `task` once, on the main thread, `delay` from now. `tolerance` is the leeway the
  // scheduler may take to coalesce wake-ups; the call never runs early.
  [[nodiscard]] virtual std::unique_ptr<Timer> schedule(Duration delay, Duration tolerance,
                                                        std::function<void()> task) = 0;
  virtual const Clock& clock() const = 0;

  // The scheduler of the Qt main loop.
  static Scheduler& main();
};

// Runs timers from the Qt event loop with a CLOCK_BOOTTIME timerfd each, so a sleep of the
// machine counts towards the delay (a plain QTimer would wake late after a resume).
class QtScheduler final : public Scheduler {
 public:
  explicit QtScheduler(std::shared_ptr<const Clock> clock);
  std::unique_ptr<Timer> schedule(Duration delay, Duration tolerance, std::function<void()> task) override;
  const Clock& clock() const override { return *clock_; }

 private:
  std::shared_ptr<const Clock> clock_;
};

}  // namespace vesk
