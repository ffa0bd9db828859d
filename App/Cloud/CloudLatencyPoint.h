#pragma once
#include <chrono>

#include <nlohmann/json.hpp>

namespace vesk {

// One response-time sample of a site's history.
struct CloudLatencyPoint {
  std::chrono::system_clock::time_point at;
  double latencyMs = 0;

  bool operator==(const CloudLatencyPoint&) const = default;
  static CloudLatencyPoint decode(const nlohmann::json& value);
};

}  // namespace vesk
