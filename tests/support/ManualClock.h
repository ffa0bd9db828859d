#pragma once
#include <atomic>
#include <chrono>

#include "Platform/Clock.h"

namespace vesk {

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
  // From now on every reading of the continuous clock first moves it on by `step` (zero: no
  // more), as a long walk that looks at the clock between its steps sees time pass.
  void stepEachReading(std::chrono::nanoseconds step);

 private:
  std::atomic<long long> wall_;
  mutable std::atomic<long long> continuous_{1'000'000'000};
  std::atomic<long long> step_{0};
  std::atomic<long long> monotonic_{1'000'000'000};
};

}  // namespace vesk
