#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vesk {

// The answer that opens an e-mail code attempt.
struct EmailSignInStart {
  std::string attemptId;

  static EmailSignInStart decode(const nlohmann::json& value);
};

}  // namespace vesk
