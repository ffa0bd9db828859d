/*
 * Feeds each result into streak counters and passes the resulting verdict through change, which
 * reports it only if it differs from the stored state.
 */
#include "Core/System/ConnectionEvaluator.h"

namespace vesk {

std::optional<ConnectionState> ConnectionEvaluator::change(ConnectionState next) {
  // Equality includes hasLink, so going from offline without a link to offline with one is
  // reported.
  if (state == next) return std::nullopt;
  state = next;
  return next;
}

std::optional<ConnectionState> ConnectionEvaluator::record(bool linkUp, std::optional<LatencyMath::Summary> probe) {
  if (!linkUp) {
    slowStreak = goodStreak = failedStreak = 0;
    return change(ConnectionState::offline(false));
  }
  if (!probe) {
    ++failedStreak;
    goodStreak = 0;
    // A third failure in a row returns nothing, as the state is already equal.
    if (failedStreak >= 2) return change(ConnectionState::offline(true));
    return std::nullopt;
  }
  failedStreak = 0;
  if (probe->latency > kSlowLatency || probe->jitter > kSlowJitter) {
    ++slowStreak;
    goodStreak = 0;
    // An already degraded state keeps the values of the probe that degraded it.
    if (slowStreak >= 2 && !state.isDegraded()) return change(ConnectionState::degraded(probe->latency, probe->jitter));
    return std::nullopt;
  }
  slowStreak = 0;
  ++goodStreak;
  // While degraded, good, slow, good is not enough, because the slow probe sets goodStreak back to
  // 0.
  if ((state.isOffline() && goodStreak >= 1) || (state.isDegraded() && goodStreak >= 2)) {
    return change(ConnectionState::online());
  }
  return std::nullopt;
}

std::optional<ConnectionState> ConnectionEvaluator::recordLink(bool up) {
  slowStreak = goodStreak = failedStreak = 0;
  return change(up ? ConnectionState::online() : ConnectionState::offline(false));
}

}  // namespace vesk
