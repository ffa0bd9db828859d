#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Usage/ProviderReading.h"
#include "Core/Usage/UsageWindow.h"
#include "Platform/Dates.h"

namespace vesk {

// The last answer of Claude Code's usage command, kept under "claudeUsageCache" in the app's
// own defaults. JSON keys equal the field names; dates are seconds since 2001.
struct CachedClaudeReading {
  std::optional<std::string> plan;
  std::optional<std::int64_t> planMultiplier;
  std::vector<UsageWindow> windows;
  Dates::Date fetchedAt;

  bool operator==(const CachedClaudeReading&) const = default;
};

void to_json(nlohmann::json& json, const CachedClaudeReading& cached);
void from_json(const nlohmann::json& json, CachedClaudeReading& cached);

// How the status-line ("official"), fresh usage-command ("live") and cached readings combine.
namespace ClaudeReadingMerge {

// The live reading followed by the official windows it lacks (an Ultra plan has no session
// window, so the official one is dropped then); observedAt cleared.
ProviderReading merge(const std::optional<ProviderReading>& official, const ProviderReading& live);

// Official and cached windows by id, the newer observation winning; windows past their reset
// read 0 %. None when there is neither source.
std::optional<ProviderReading> fallback(const std::optional<ProviderReading>& official,
                                        const std::optional<CachedClaudeReading>& cached, Dates::Date now);

}  // namespace ClaudeReadingMerge

// The plan of the signed-in account, from Claude Code's ~/.claude.json.
namespace ClaudeAccountPlan {

struct Plan {
  std::optional<std::string> name;
  std::optional<std::int64_t> multiplier;
  bool operator==(const Plan&) const = default;
};

// None when the bytes do not decode or hold no "oauthAccount".
std::optional<Plan> plan(std::string_view configuration);

}  // namespace ClaudeAccountPlan

}  // namespace vesk
