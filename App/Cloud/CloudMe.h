#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk {

// The signed-in account and what its plan allows (the answer of GET me).
struct CloudMe {
  std::string email;
  std::string plan;
  std::int64_t maxSites = 0;
  std::int64_t minIntervalMinutes = 0;
  std::vector<std::string> allowedChannels;
  std::int64_t historyDays = 0;

  bool operator==(const CloudMe&) const = default;

  // From the service's answer (snake-case keys, every member required).
  static CloudMe decode(const nlohmann::json& value);
  // The local cache form: the member names as keys, every member required when read back.
  nlohmann::json cacheDocument() const;
  static CloudMe fromCache(const nlohmann::json& value);
};

}  // namespace vesk
