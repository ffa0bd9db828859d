// JSON coding of the stored usage types (snapshot file form).
#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"
#include "Core/Usage/UsageSnapshot.h"

namespace vesk {

// provider, windows and resetCredits are written even when empty or zero, because from_json reads
// them as required keys. The optionals get a key only when they hold a value.
void to_json(nlohmann::json& json, const ProviderUsage& usage) {
  json = nlohmann::json{{"provider", usage.provider}, {"windows", usage.windows}, {"resetCredits", usage.resetCredits}};
  if (usage.plan) json["plan"] = *usage.plan;
  if (usage.planMultiplier) json["planMultiplier"] = *usage.planMultiplier;
  if (usage.credits) json["credits"] = *usage.credits;
  if (usage.updatedAt) json["updatedAt"] = Dates::secondsSince2001(*usage.updatedAt);
  if (usage.error) json["error"] = *usage.error;
  if (usage.setup) json["setup"] = *usage.setup;
}

// Fills usage field by field, so an exception midway leaves it partly changed. Absent optionals
// are set to none explicitly, so nothing from an earlier use of the object survives.
void from_json(const nlohmann::json& json, ProviderUsage& usage) {
  JsonFields::object(json, "provider entry");
  // Checked first so that a missing key gives a DecodeError with a clear text; json.at would throw
  // the library's own out_of_range.
  if (!JsonFields::member(json, "provider")) throw JsonFields::DecodeError("\"provider\" is missing");
  usage.provider = json.at("provider").get<Provider>();
  usage.plan = JsonFields::optionalString(json, "plan");
  usage.planMultiplier = JsonFields::optionalInteger(json, "planMultiplier");
  usage.windows = JsonFields::array(json, "windows").get<std::vector<UsageWindow>>();
  const auto* credits = JsonFields::optionalObject(json, "credits");
  usage.credits = credits ? std::optional(credits->get<Credits>()) : std::nullopt;
  usage.resetCredits = JsonFields::integer(json, "resetCredits");
  auto updatedAt = JsonFields::optionalNumber(json, "updatedAt");
  usage.updatedAt = updatedAt ? std::optional(Dates::fromSecondsSince2001(*updatedAt)) : std::nullopt;
  usage.error = JsonFields::optionalString(json, "error");
  const auto* setup = JsonFields::member(json, "setup");
  // An unknown setup text throws and fails the entry instead of being read as no setup.
  usage.setup = setup ? std::optional(setup->get<ProviderSetup>()) : std::nullopt;
}

void to_json(nlohmann::json& json, const UsageSnapshot& snapshot) {
  json = nlohmann::json{{"providers", snapshot.providers}};
}

void from_json(const nlohmann::json& json, UsageSnapshot& snapshot) {
  JsonFields::object(json, "snapshot");
  // The entries keep their order. One that does not decode throws, so the whole snapshot fails
  // with it.
  snapshot.providers = JsonFields::array(json, "providers").get<std::vector<ProviderUsage>>();
}

}  // namespace vesk
