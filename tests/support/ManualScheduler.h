#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PlatformUI/Scheduler.h"
#include "tests/support/ManualClock.h"

namespace vesk {

// Virtual time for tests: timers run only inside advance(), in deadline order, with the
// clock standing at each timer's deadline while it runs.
class ManualScheduler final : public Scheduler {
 public:
  struct Request {
    Duration delay;
    Duration tolerance;
  };

  explicit ManualScheduler(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>());
  std::unique_ptr<Timer> schedule(Duration delay, Duration tolerance, std::function<void()> task) override;
  const Clock& clock() const override { return *clock_; }
  ManualClock& manualClock() { return *clock_; }

  // Moves the clock forward by `by`, running every timer that falls due on the way
  // (including timers those calls schedule).
  void advance(Duration by);
  // Runs the next pending timer, moving the clock to its deadline. False when none is pending.
  bool runNext();
  std::size_t pendingCount() const;
  // Time from now to the earliest pending timer.
  std::optional<Duration> nextDelay() const;
  // Every schedule() call so far, in order.
  const std::vector<Request>& requests() const { return requests_; }

 private:
  struct Entry;
  std::shared_ptr<Entry> nextDue(Clock::Instant limit);
  void prune() const;

  std::shared_ptr<ManualClock> clock_;
  mutable std::vector<std::shared_ptr<Entry>> entries_;
  std::vector<Request> requests_;
  unsigned long long sequence_ = 0;
};

}  // namespace vesk
