/*
 * Keeps three clocks as atomic nanosecond counts, moved together or separately, so a test can act
 * out passing time, a changed wall clock or a sleeping machine.
 */
#include "tests/support/ManualClock.h"

namespace vesk {

ManualClock::ManualClock(Date start)
    : wall_(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()) {}

Clock::Date ManualClock::now() const {
  return Date{std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(wall_.load()))};
}
// Adding and reading are one atomic operation: from 100 with a step of 5, two readings give 105
// and 110.
Clock::Instant ManualClock::continuous() const { return Instant(continuous_ += step_.load()); }
Clock::Instant ManualClock::monotonic() const { return Instant(monotonic_.load()); }

void ManualClock::advance(std::chrono::nanoseconds by) {
  wall_ += by.count();
  continuous_ += by.count();
  monotonic_ += by.count();
}

void ManualClock::setNow(Date date) {
  wall_ = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

void ManualClock::sleepMachine(std::chrono::nanoseconds by) {
  wall_ += by.count();
  continuous_ += by.count();
}

void ManualClock::stepEachReading(std::chrono::nanoseconds step) { step_ = step.count(); }

}  // namespace vesk
