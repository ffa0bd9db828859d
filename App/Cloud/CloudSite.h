#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Uuid.h"

namespace vesk {

// One monitored site as the service sends and receives it.
struct CloudSite {
  Uuid id;
  std::string name;     // possibly empty
  std::string url;      // absolute URL text, as sent
  std::string keyword;  // "" = none
  bool enabled = true;
  std::int64_t intervalMinutes = 0;

  bool operator==(const CloudSite&) const = default;

  static CloudSite decode(const nlohmann::json& value);
  // The request form: every member present, snake-case keys, the id in upper case.
  nlohmann::ordered_json wireDocument() const;
};

}  // namespace vesk
