#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "App/Cloud/CloudDevice.h"

namespace vesk {

// The answer of a finished sign-in, whichever way the user signed in.
struct CloudLogin {
  CloudDevice device;
  std::string token;  // the device token: a secret, never logged

  static CloudLogin decode(const nlohmann::json& value);
};

}  // namespace vesk
