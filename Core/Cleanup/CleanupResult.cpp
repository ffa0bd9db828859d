/*
 * Adds up what a cleanup moved, skipping every other outcome.
 */
#include "Core/Cleanup/CleanupResult.h"

#include <limits>

namespace vesk {

std::uint64_t CleanupResult::movedBytes() const {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const auto& outcome : outcomes) {
    if (outcome.status != CleanupOutcome::Status::moved) continue;
    // Compared by subtraction, as the sum could wrap: with kMax - 5 so far, adding 10 gives kMax.
    total = outcome.candidate.estimatedBytes > kMax - total ? kMax : total + outcome.candidate.estimatedBytes;
  }
  return total;
}

}  // namespace vesk
