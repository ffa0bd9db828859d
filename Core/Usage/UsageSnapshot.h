#pragma once
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <vector>

#include "Core/Usage/Provider.h"
#include "Core/Usage/ProviderReading.h"
#include "Core/Usage/ProviderUsage.h"
#include "Platform/Dates.h"

namespace vesk {

// The usage of every watched provider, at most one entry each, in kAllProviders order after
// apply(). A value: the refresher owns the live one, everyone else holds copies.
struct UsageSnapshot {
  std::vector<ProviderUsage> providers;

  // The first entry of the provider, or none.
  std::optional<ProviderUsage> usage(Provider provider) const;

  // Merges a successful reading: its values replace the entry's, the error is cleared and
  // updatedAt becomes the earlier of `at` and the reading's observedAt.
  void apply(const ProviderReading& reading, Provider provider, Dates::Date at);
  // Merges a failed fetch. SetupRequired becomes the entry's setup; any other failure becomes
  // its error text (what()). The last good values stay visible either way.
  void apply(const std::exception& failure, Provider provider, Dates::Date at);

  // Drops every entry whose provider is not in `keep`; the others keep their order.
  void retain(const std::set<Provider>& keep);

  // What the widget shows: no updatedAt, percentages rounded to whole numbers and reset times
  // to whole minutes, so changes the widget cannot show compare equal.
  UsageSnapshot widgetContent() const;

  // The highest used fraction (0…1) over all windows; none without any window.
  std::optional<double> peakFraction() const;

  // Whether some provider has an error and its values are older than 30 minutes (or missing).
  bool needsAttention(Dates::Date now) const;

  bool operator==(const UsageSnapshot&) const = default;
};

// JSON form of the snapshot file. Decoding throws (nlohmann::json::exception or
// JsonFields::DecodeError) on a missing required key, a wrong type or an unknown raw text.
void to_json(nlohmann::json& json, const UsageSnapshot& snapshot);
void from_json(const nlohmann::json& json, UsageSnapshot& snapshot);

}  // namespace vesk
