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

}  // namespace vesk
