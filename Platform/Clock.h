#pragma once
#include <chrono>
#include <memory>

namespace vesk {

// Three clocks, injectable so timing rules can be tested in virtual time:
// wall = dates written to files; continuous = time since boot including suspend
// (CLOCK_BOOTTIME); monotonic = time since boot without suspend (CLOCK_MONOTONIC).
// Classes take one through their dependencies; tests pass a ManualClock (tests/support).
class Clock {
 public:
  using Date = std::chrono::system_clock::time_point;
  using Instant = std::chrono::nanoseconds;

  virtual ~Clock() = default;
  virtual Date now() const = 0;
  virtual Instant continuous() const = 0;
  virtual Instant monotonic() const = 0;
};

class SystemClock final : public Clock {
 public:
  Date now() const override;
  Instant continuous() const override;
  Instant monotonic() const override;
};

}  // namespace vesk
