#pragma once
#include <atomic>
#include <chrono>
#include <memory>

namespace vesk {

// Three clocks, injectable so timing rules can be tested in virtual time:
// wall = dates written to files; continuous = time since boot including suspend
// (CLOCK_BOOTTIME); monotonic = time since boot without suspend (CLOCK_MONOTONIC).
class Clock {
 public:
  using Date = std::chrono::system_clock::time_point;
  using Instant = std::chrono::nanoseconds;

  virtual ~Clock() = default;
  virtual Date now() const = 0;
  virtual Instant continuous() const = 0;
  virtual Instant monotonic() const = 0;

  // The process-wide clock; tests may swap it for a ManualClock.
  static std::shared_ptr<Clock> shared();
  static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
 public:
  Date now() const override;
  Instant continuous() const override;
  Instant monotonic() const override;
};

// A clock that moves only when told to. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date{std::chrono::seconds(1'800'000'000)});
  Date now() const override;
  Instant continuous() const override;
  Instant monotonic() const override;

  // Advances all three clocks.
  void advance(std::chrono::nanoseconds by);
  // Moves only the wall clock (the user changed the time).
  void setNow(Date date);
  // Advances wall and continuous but not monotonic, as a sleep of the machine does.
  void sleepMachine(std::chrono::nanoseconds by);

 private:
  std::atomic<long long> wall_;
  std::atomic<long long> continuous_{1'000'000'000};
  std::atomic<long long> monotonic_{1'000'000'000};
};

}  // namespace vesk
