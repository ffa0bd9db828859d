#pragma once
#include <functional>
#include <stop_token>

#include "Platform/Clock.h"

namespace vesk {

// The allowance of one walk, shared by reference by every operation of the walk: directory
// entries that may still be read, a deadline on the monotonic clock, and the stop token of the
// surrounding work. Within budget means now() is strictly before the deadline.
struct CleanupBudget {
  long long remaining = 0;
  Clock::Instant deadline{};
  std::function<Clock::Instant()> now;
  std::stop_token stop;

  bool withinBudget() const { return now() < deadline; }
};

}  // namespace vesk
