#pragma once
#include <optional>

#include "Platform/Dates.h"
#include "Widget/ProviderOption.h"

namespace vesk {
class Defaults;

// The page buttons of a sessions widget: store the row the chosen page holds.
struct ShowSessionsPageIntent {
  static constexpr const char* kTitle = "Show page";
  static constexpr bool kIsDiscoverable = false;

  std::optional<ProviderOption> provider;
  std::optional<long long> offset;

  // Stores the choice at `now`; unset parameters or no suite store nothing.
  void perform(Defaults* suite, Dates::Date now) const;
  bool operator==(const ShowSessionsPageIntent&) const = default;
};

}  // namespace vesk
