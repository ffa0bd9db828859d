#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Usage/ProviderSetup.h"
#include "Core/Usage/UsageWindow.h"
#include "Platform/Dates.h"

namespace vesk {

// The result of one successful fetch; merged into the snapshot, never stored itself.
struct ProviderReading {
  std::optional<std::string> plan;             // as the provider gives it
  std::optional<std::int64_t> planMultiplier;  // 5 for a five-fold plan
  std::vector<UsageWindow> windows;            // in display order
  std::optional<Credits> credits;
  std::int64_t resetCredits = 0;               // limit resets available
  std::optional<Dates::Date> observedAt;       // for sources that hand over an older value; none = now
  std::optional<ProviderSetup> setup;          // a setup step reported together with the values

  bool operator==(const ProviderReading&) const = default;
};

}  // namespace vesk
