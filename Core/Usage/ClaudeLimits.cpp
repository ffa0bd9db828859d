/*
 * Converts Claude limit windows to and from JSON and keeps them in one file in the shared
 * container. The store functions go through a JsonFileStore built anew for each call, which relies
 * on the conversions here for the file's content. Absent optional values are omitted on writing
 * and become empty optionals on reading, so a round trip keeps the difference between unknown and
 * zero.
 */
#include "Core/Usage/ClaudeLimits.h"

#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"
#include "Platform/JsonFileStore.h"

namespace vesk {
namespace {

// An absent time stays absent; it must not turn into the date for 0 seconds, which is 1970.
std::optional<Dates::Date> date1970(const nlohmann::json& object, std::string_view key) {
  auto seconds = JsonFields::optionalNumber(object, key);
  return seconds ? std::optional(Dates::fromSecondsSince1970(*seconds)) : std::nullopt;
}

}  // namespace

void to_json(nlohmann::json& json, const ClaudeLimits::Window& window) {
  json = nlohmann::json{{"usedPercent", window.usedPercent}};
  if (window.resetsAt) json["resetsAt"] = Dates::secondsSince1970(*window.resetsAt);
}

void from_json(const nlohmann::json& json, ClaudeLimits::Window& window) {
  JsonFields::object(json, "window");
  window.usedPercent = JsonFields::number(json, "usedPercent");
  window.resetsAt = date1970(json, "resetsAt");
}

void to_json(nlohmann::json& json, const ClaudeLimits& limits) {
  json = nlohmann::json{{"capturedAt", Dates::secondsSince1970(limits.capturedAt)}};
  if (limits.fiveHour) json["fiveHour"] = *limits.fiveHour;
  if (limits.sevenDay) json["sevenDay"] = *limits.sevenDay;
  // A present but empty map is written as {}, which reads back as an empty map, distinct from no
  // "models" member at all.
  if (limits.models) {
    auto& models = json["models"] = nlohmann::json::object();
    for (const auto& [key, window] : *limits.models) models[key] = window;
  }
}

void from_json(const nlohmann::json& json, ClaudeLimits& limits) {
  JsonFields::object(json, "limits");
  limits.capturedAt = Dates::fromSecondsSince1970(JsonFields::number(json, "capturedAt"));
  const auto* fiveHour = JsonFields::optionalObject(json, "fiveHour");
  limits.fiveHour = fiveHour ? std::optional(fiveHour->get<ClaudeLimits::Window>()) : std::nullopt;
  const auto* sevenDay = JsonFields::optionalObject(json, "sevenDay");
  limits.sevenDay = sevenDay ? std::optional(sevenDay->get<ClaudeLimits::Window>()) : std::nullopt;
  // The target may already hold models from earlier use, so they are cleared before the optional
  // member is looked up.
  limits.models.reset();
  if (const auto* models = JsonFields::optionalObject(json, "models")) {
    std::map<std::string, ClaudeLimits::Window> windows;
    // Decoding a window can throw. The windows gather in a local map first, so limits.models never
    // holds part of a list.
    for (const auto& [key, value] : models->items()) windows.emplace(key, value.get<ClaudeLimits::Window>());
    limits.models = std::move(windows);
  }
}

namespace ClaudeLimitsStore {
namespace {

// Loading and saving share this one definition, so the file name, the size limit of 1 MiB (1u <<
// 20) and the durability setting agree for both.
JsonFileStore jsonFile() {
  return JsonFileStore::inSharedContainer(kFileName, {.maxBytes = 1u << 20, .durable = false});
}

}  // namespace

std::optional<std::filesystem::path> fileURL() { return jsonFile().file(); }

std::optional<ClaudeLimits> load() {
  auto limits = jsonFile().load<ClaudeLimits>();
  if (!limits) return std::nullopt;
  return std::move(*limits);
}

void save(const ClaudeLimits& limits) { jsonFile().save(limits); }

}  // namespace ClaudeLimitsStore

}  // namespace vesk
