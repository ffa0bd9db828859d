/*
 * Reads the wall clock through chrono and the other two through clock_gettime, joining seconds and
 * nanoseconds: 2 s and 5 ns become 2000000005 ns.
 */
#include "Platform/Clock.h"

#include <time.h>

namespace vesk {
namespace {

Clock::Instant read(clockid_t id) {
  timespec value{};
  clock_gettime(id, &value);
  return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

}  // namespace

Clock::Date SystemClock::now() const { return std::chrono::system_clock::now(); }
Clock::Instant SystemClock::continuous() const { return read(CLOCK_BOOTTIME); }
Clock::Instant SystemClock::monotonic() const { return read(CLOCK_MONOTONIC); }

}  // namespace vesk
