/*
 * Converts the synced settings record to JSON text and back. Encoding cuts the time to whole
 * seconds, so a record with a fraction does not compare equal after a round trip. Decoding fills a
 * local record field by field and gives it out only once every field has been read.
 */
#include "Core/Settings/SyncedSettingsFile.h"

#include <nlohmann/json.hpp>

#include "Platform/Dates.h"
#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"

namespace vesk {

namespace {
using nlohmann::json;

// One item of another type rejects the whole list, and through the catch in decode() the whole
// record, instead of being dropped silently.
std::vector<std::string> strings(const json& object, std::string_view key) {
  std::vector<std::string> result;
  for (const json& item : JsonFields::array(object, key)) {
    if (!item.is_string()) throw JsonFields::DecodeError("not a string");
    result.push_back(item.get<std::string>());
  }
  return result;
}

// Only the exact form encoded() writes, and only dates that survive the trip: a day that does
// not exist, or a year the clock cannot hold, would otherwise come back as another date.
std::optional<SyncedSettingsFile::Date> wholeSecondDate(const std::string& text) {
  // A text like 2024-01-31T00:00:00Z has exactly 20 characters, so fractions and numeric offsets
  // are refused before parsing.
  if (text.size() != 20 || text.back() != 'Z') return std::nullopt;
  auto date = Dates::parseIso8601(text);
  // Writing the date back must give the same text. If 30 February were parsed as a day in March,
  // the two would differ.
  if (!date || Dates::iso8601(*date) != text) return std::nullopt;
  return date;
}
}  // namespace

std::string SyncedSettingsFile::encoded() const {
  const json object = {
      {"deviceID", deviceID},
      {"settings",
       {{"connectionAlerts", settings.connectionAlerts},
        {"desktopAlerts", settings.desktopAlerts},
        {"enabledMetrics", settings.enabledMetrics},
        {"latencyMonitoring", settings.latencyMonitoring},
        {"metricOrder", settings.metricOrder},
        {"tracksSessions", settings.tracksSessions},
        {"version", settings.version}}},
      {"updatedAt", Dates::iso8601(std::chrono::floor<std::chrono::seconds>(updatedAt))},
  };
  // nlohmann keeps object keys sorted, which is the order the format asks for.
  return object.dump(2) + "\n";
}

std::optional<SyncedSettingsFile> SyncedSettingsFile::decode(std::string_view bytes) {
  auto parsed = JsonParse::parse(bytes);
  if (!parsed) return std::nullopt;
  try {
    const json& root = JsonFields::object(*parsed, "settings file");
    SyncedSettingsFile file;
    auto date = wholeSecondDate(JsonFields::string(root, "updatedAt"));
    if (!date) return std::nullopt;
    file.updatedAt = *date;
    file.deviceID = JsonFields::string(root, "deviceID");
    const json* settings = JsonFields::optionalObject(root, "settings");
    if (!settings) return std::nullopt;
    auto version = JsonFields::member(*settings, "version");
    // The type is tested before the value is read, so 2.0, which the JSON library holds as a
    // floating-point number, is refused.
    if (!version || !version->is_number_integer()) return std::nullopt;
    file.settings.version = JsonFields::integer(*settings, "version");
    // A lower version is accepted and kept as read. It then differs from local settings of the
    // current version even when all other fields match.
    if (file.settings.version > SyncedSettings::kCurrentVersion) return std::nullopt;
    file.settings.metricOrder = strings(*settings, "metricOrder");
    file.settings.enabledMetrics = strings(*settings, "enabledMetrics");
    file.settings.desktopAlerts = JsonFields::boolean(*settings, "desktopAlerts");
    file.settings.connectionAlerts = JsonFields::boolean(*settings, "connectionAlerts");
    file.settings.latencyMonitoring = JsonFields::boolean(*settings, "latencyMonitoring");
    file.settings.tracksSessions = JsonFields::boolean(*settings, "tracksSessions");
    return file;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vesk
