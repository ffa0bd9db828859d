#pragma once
#include <algorithm>
#include <chrono>
#include <optional>

#include "Platform/Clock.h"

namespace vesk {

// The delay of a debounced request: `least` when nothing ran yet, otherwise what is left of
// `spacing` since the last run, never less than `least`. Instants are on one clock.
inline std::chrono::nanoseconds debouncedDelay(std::optional<Clock::Instant> last, Clock::Instant now,
                                               std::chrono::nanoseconds spacing, std::chrono::nanoseconds least) {
  if (!last) return least;
  return std::max(spacing - (now - *last), least);
}

}  // namespace vesk
