#pragma once
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// Judges the link through which the service hands back a Sign in with Apple attempt:
// vesk://auth/callback?attempt=<id>&code=<code> or …&error=<reason>.
namespace AppleCallback {

struct Code {
  std::string code;
  bool operator==(const Code&) const = default;
};
struct Failure {
  std::string message;  // user-facing, localized
  bool operator==(const Failure&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
using Outcome = std::variant<Code, Failure, Cancelled>;

// Never fails: every problem is a Failure with one of the known texts.
Outcome parse(std::string_view url, std::string_view attemptID);

}  // namespace AppleCallback
}  // namespace vesk
