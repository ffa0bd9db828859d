#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Uuid.h"

namespace vesk {

// The record of this device that a finished sign-in created on the service.
struct CloudDevice {
  Uuid id;
  std::string name;

  bool operator==(const CloudDevice&) const = default;
  static CloudDevice decode(const nlohmann::json& value);
};

}  // namespace vesk
