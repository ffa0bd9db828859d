/*
 * Converts usage windows and credit balances to JSON and back. Absent optionals are not written,
 * and reading a missing one resets the field, so an object that is reused keeps no old value.
 */
#include "Core/Usage/UsageWindow.h"

#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"

namespace vesk {

void to_json(nlohmann::json& json, const UsageWindow& window) {
  json = nlohmann::json{{"id", window.id}, {"usedPercent", window.usedPercent}};
  if (window.minutes) json["minutes"] = *window.minutes;
  if (window.model) json["model"] = *window.model;
  if (window.resetsAt) json["resetsAt"] = Dates::secondsSince2001(*window.resetsAt);
}

// Fields are assigned as they are read, so a throw part-way leaves `window` partly overwritten.
void from_json(const nlohmann::json& json, UsageWindow& window) {
  JsonFields::object(json, "window");
  window.id = JsonFields::string(json, "id");
  window.minutes = JsonFields::optionalInteger(json, "minutes");
  window.model = JsonFields::optionalString(json, "model");
  window.usedPercent = JsonFields::number(json, "usedPercent");
  auto resetsAt = JsonFields::optionalNumber(json, "resetsAt");
  window.resetsAt = resetsAt ? std::optional(Dates::fromSecondsSince2001(*resetsAt)) : std::nullopt;
}

void to_json(nlohmann::json& json, const Credits& credits) {
  // The nearest double here; SnapshotStore writes the exact digits into the file.
  json = nlohmann::json{{"balance", credits.balance.toDouble()}, {"unlimited", credits.unlimited}};
}

void from_json(const nlohmann::json& json, Credits& credits) {
  JsonFields::object(json, "credits");
  // A number that Decimal cannot take becomes a default Decimal instead of a decoding error; a
  // missing or mistyped balance is left to JsonFields::number().
  credits.balance = Decimal::fromDouble(JsonFields::number(json, "balance")).value_or(Decimal());
  credits.unlimited = JsonFields::boolean(json, "unlimited");
}

}  // namespace vesk
