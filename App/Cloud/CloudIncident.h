#pragma once
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vesk {

// One outage of a site; `endedAt` is none while it goes on.
struct CloudIncident {
  using Date = std::chrono::system_clock::time_point;

  Date startedAt;
  std::optional<Date> endedAt;
  std::string reason;  // the service's text: shown as plain text only

  bool operator==(const CloudIncident&) const = default;
  static CloudIncident decode(const nlohmann::json& value);
};

}  // namespace vesk
