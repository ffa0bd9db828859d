#include "Platform/Clock.h"

#include <time.h>

#include <mutex>

namespace vesk {
namespace {

std::mutex sharedLock;
std::shared_ptr<Clock>& sharedClock() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

Clock::Instant read(clockid_t id) {
  timespec value{};
  clock_gettime(id, &value);
  return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

}  // namespace

std::shared_ptr<Clock> Clock::shared() {
  std::lock_guard guard(sharedLock);
  return sharedClock();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
  std::lock_guard guard(sharedLock);
  sharedClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

Clock::Date SystemClock::now() const { return std::chrono::system_clock::now(); }
Clock::Instant SystemClock::continuous() const { return read(CLOCK_BOOTTIME); }
Clock::Instant SystemClock::monotonic() const { return read(CLOCK_MONOTONIC); }

ManualClock::ManualClock(Date start)
    : wall_(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()) {}

Clock::Date ManualClock::now() const {
  return Date{std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(wall_.load()))};
}
Clock::Instant ManualClock::continuous() const { return Instant(continuous_.load()); }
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

}  // namespace vesk
