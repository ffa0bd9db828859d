#pragma once
#include "Widget/ProviderOption.h"

namespace vesk {

// A sessions widget's configuration: which assistant it lists. The host stores it per widget
// and builds every timeline of that widget for it.
struct SelectProviderIntent {
  static constexpr const char* kTitle = "Select provider";
  ProviderOption provider = ProviderOption::claude;

  // Anything but Codex lists Claude.
  Provider configuredProvider() const { return vesk::provider(provider); }
  bool operator==(const SelectProviderIntent&) const = default;
};

}  // namespace vesk
