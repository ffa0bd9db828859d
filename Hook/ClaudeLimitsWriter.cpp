/*
 * Decides whether a new limits reading is worth writing and whether the app should hear of it.
 */
#include "Hook/ClaudeLimitsWriter.h"

#include "Platform/Log.h"

namespace vesk {

bool sameWindows(const ClaudeLimits& limits, const std::optional<ClaudeLimits>& other) {
  using Models = std::map<std::string, ClaudeLimits::Window>;
  // An absent model map is compared as an empty one, so the two count as equal.
  const Models none;
  const Models& mine = limits.models ? *limits.models : none;
  const Models& theirs = other && other->models ? *other->models : none;
  const auto otherFiveHour = other ? other->fiveHour : std::nullopt;
  const auto otherSevenDay = other ? other->sevenDay : std::nullopt;
  return limits.fiveHour == otherFiveHour && limits.sevenDay == otherSevenDay && mine == theirs;
}

namespace ClaudeLimitsStore {

bool store(const ClaudeLimits& limits) {
  const auto stored = load();
  const bool same = sameWindows(limits, stored);
  // With unchanged windows, a reading captured 120 seconds after the stored one is skipped. One
  // captured 400 seconds after it is written to renew the capture time, yet the result is still
  // false because no window changed.
  if (same && stored &&
      std::chrono::duration<double>(limits.capturedAt - stored->capturedAt).count() < kRewriteIntervalSeconds) {
    return false;
  }
  try {
    save(limits);
  } catch (const std::exception& error) {
    Log("claude").error(std::string("Claude limits write failed: ") + error.what());
    return false;
  }
  return !same;
}

}  // namespace ClaudeLimitsStore
}  // namespace vesk
