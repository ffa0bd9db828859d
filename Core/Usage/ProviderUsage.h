#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Core/Usage/Provider.h"
#include "Core/Usage/ProviderSetup.h"
#include "Core/Usage/UsageWindow.h"
#include "Platform/Dates.h"

namespace vesk {

// The stored state of one provider: the values of the last successful reading, and what went
// wrong since. JSON keys equal the field names; absent optionals are left out; dates are
// seconds since 2001.
struct ProviderUsage {
  Provider provider = Provider::claude;
  std::optional<std::string> plan;
  std::optional<std::int64_t> planMultiplier;
  std::vector<UsageWindow> windows;
  std::optional<Credits> credits;
  std::int64_t resetCredits = 0;
  std::optional<Dates::Date> updatedAt;  // last success; none until the first one
  std::optional<std::string> error;      // user-facing text of the last failure
  std::optional<ProviderSetup> setup;    // what the user has to do

  bool operator==(const ProviderUsage&) const = default;
};

void to_json(nlohmann::json& json, const ProviderUsage& usage);
void from_json(const nlohmann::json& json, ProviderUsage& usage);

}  // namespace vesk
