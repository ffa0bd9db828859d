#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Core/Usage/ProviderReading.h"

namespace vesk {

// Why a Codex rate-limit reply gave no reading; the message is what the popover shows.
class ParseError : public std::runtime_error {
 public:
  explicit ParseError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
  bool operator==(const ParseError& other) const { return message() == other.message(); }
};

// The plan name and multiplier of a Codex plan type ("pro" → pro 20×, "prolite" → pro 5×).
struct CodexPlan {
  std::optional<std::string> plan;
  std::optional<std::int64_t> multiplier;

  explicit CodexPlan(const std::optional<std::string>& rawValue);
};

namespace CodexRateLimitsParser {

// Turns the JSON-RPC reply to "account/rateLimits/read" into a reading: windows sorted by
// length (codex-<minutes>), credits, plan and reset credits. Throws SetupRequired
// (codexSignedOut) when Codex asks for a sign-in, ParseError otherwise.
ProviderReading reading(std::string_view reply);
// Whether Codex's error text says the account is not signed in.
bool isSignInError(std::string_view message);

}  // namespace CodexRateLimitsParser

}  // namespace vesk
