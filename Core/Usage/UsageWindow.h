#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Core/Usage/Decimal.h"
#include "Platform/Dates.h"

namespace vesk {

// One limit window of a provider. JSON keys equal the field names; absent optionals are left
// out; dates are seconds since 2001 (the snapshot file and the Claude usage cache).
struct UsageWindow {
  std::string id;                        // identity within the provider ("codex-300", "claude-5h")
  std::optional<std::int64_t> minutes;   // window length; none when unknown
  std::optional<std::string> model;      // the one model the window is limited to
  double usedPercent = 0;                // kept as reported, also beyond 0…100
  std::optional<Dates::Date> resetsAt;

  // "5 h", "Week", … and with a model "5 h · Opus"; numbers formatted for `locale`, by default
  // the process locale.
  std::string label() const;
  std::string label(const std::string& locale) const;

  bool operator==(const UsageWindow&) const = default;
};

// The credit balance of an account; the balance is exact (see SnapshotStore for the file form).
struct Credits {
  Decimal balance;
  bool unlimited = false;
  bool operator==(const Credits&) const = default;
};

void to_json(nlohmann::json& json, const UsageWindow& window);
void from_json(const nlohmann::json& json, UsageWindow& window);
void to_json(nlohmann::json& json, const Credits& credits);
void from_json(const nlohmann::json& json, Credits& credits);

}  // namespace vesk
