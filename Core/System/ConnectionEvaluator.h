#pragma once
#include <optional>

#include "Core/System/ConnectionState.h"
#include "Core/System/MetricMath.h"

namespace vesk {

// Turns link states and probe results into a ConnectionState with hysteresis: two failed probes
// with a link make it offline, two slow ones degraded; one good probe ends offline, two end
// degraded; losing the link counts at once.
struct ConnectionEvaluator {
  ConnectionState state;
  int slowStreak = 0;
  int goodStreak = 0;
  int failedStreak = 0;

  // A probe is slow above 250 ms latency or 80 ms jitter.
  static constexpr double kSlowLatency = 250;
  static constexpr double kSlowJitter = 80;

  // Returns the new state when it changed.
  std::optional<ConnectionState> record(bool linkUp, std::optional<LatencyMath::Summary> probe);
  // Without latency probes: the link alone decides.
  std::optional<ConnectionState> recordLink(bool up);

 private:
  std::optional<ConnectionState> change(ConnectionState next);
};

}  // namespace vesk
