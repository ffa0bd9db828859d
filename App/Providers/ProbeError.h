#pragma once
#include <optional>
#include <stdexcept>
#include <string>

#include "Platform/Dates.h"

namespace vesk {

// A failure of a usage probe or of the Codex app-server client. The message is the user-facing
// text (also what()); with retryAfter set the refresher does not fetch the provider again
// before that date.
class ProbeError : public std::runtime_error {
 public:
  explicit ProbeError(const std::string& message, std::optional<Dates::Date> retryAfter = std::nullopt)
      : std::runtime_error(message), retryAfter_(retryAfter) {}

  std::string message() const { return what(); }
  std::optional<Dates::Date> retryAfter() const { return retryAfter_; }

 private:
  std::optional<Dates::Date> retryAfter_;
};

}  // namespace vesk
