#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vesk {

// The answer that opens a Sign in with Apple attempt.
struct AppleSignInStart {
  std::string attemptId;
  std::string authorizeUrl;  // absolute URL text

  static AppleSignInStart decode(const nlohmann::json& value);
};

}  // namespace vesk
