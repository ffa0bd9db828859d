#pragma once
#include <optional>

#include "Widget/ProviderOption.h"

namespace vesk {

// The "Clear finished" header button: delete every finished record of the assistant.
struct ClearFinishedSessionsIntent {
  static constexpr const char* kTitle = "Clear finished";
  static constexpr bool kIsDiscoverable = false;

  std::optional<ProviderOption> provider;

  void perform() const;
  bool operator==(const ClearFinishedSessionsIntent&) const = default;
};

}  // namespace vesk
