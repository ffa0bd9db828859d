#pragma once
#include <optional>

#include "Core/Usage/ClaudeLimits.h"

namespace vesk {

// Whether two readings hold the same windows (capture times are not compared); a missing
// reading counts as one without windows.
bool sameWindows(const ClaudeLimits& limits, const std::optional<ClaudeLimits>& other);

namespace ClaudeLimitsStore {

// A stored reading with unchanged windows is rewritten only this long after its capture.
inline constexpr double kRewriteIntervalSeconds = 300;

// Stores the reading in claude-limits.json when its windows changed, when there is no usable
// stored reading, or when the stored one is at least five minutes old. True only when the
// windows changed and the file was written (then the app is to be told). Never throws.
bool store(const ClaudeLimits& limits);

}  // namespace ClaudeLimitsStore
}  // namespace vesk
