#pragma once
#include <optional>
#include <string>

#include "Widget/ProviderOption.h"

namespace vesk {

// The dismiss button of a finished row: delete that session's record.
struct DismissSessionIntent {
  static constexpr const char* kTitle = "Dismiss task";
  static constexpr bool kIsDiscoverable = false;

  std::optional<ProviderOption> provider;
  std::optional<std::string> sessionID;

  // Removes the record; an invalid id, a record already gone or unset parameters change nothing.
  void perform() const;
  bool operator==(const DismissSessionIntent&) const = default;
};

}  // namespace vesk
