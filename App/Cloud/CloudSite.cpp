/*
 * Converts a site between the service's JSON, this wire struct and the app's own model. The model
 * marks a missing keyword with none and the wire with "", so `from` and `monitoredSite` translate
 * it in opposite directions.
 */
#include "App/Cloud/CloudSite.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudSite CloudSite::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {CloudDecoder::uuid(object, "id"),        JsonFields::string(object, "name"),
          JsonFields::string(object, "url"),       JsonFields::string(object, "keyword"),
          JsonFields::boolean(object, "enabled"), JsonFields::integer(object, "interval_minutes")};
}

CloudSite CloudSite::from(const MonitoredSite& site, std::int64_t intervalMinutes) {
  return {site.id, site.name, site.url.text(), site.keyword.value_or(""), site.isEnabled, intervalMinutes};
}

// A site that can't be shown in the model gives none instead of an error: an ftp address, for
// example, stops at the second test.
std::optional<MonitoredSite> CloudSite::monitoredSite() const {
  auto address = WebAddress::parse(url);
  if (!address || !address->isWebSite()) return std::nullopt;
  return MonitoredSite{id, name, std::move(*address), keyword.empty() ? std::nullopt : std::optional(keyword), enabled};
}

// The ordered JSON type keeps the members in the order written here.
nlohmann::ordered_json CloudSite::wireDocument() const {
  return {{"id", id.text()},           {"name", name},       {"url", url},
          {"keyword", keyword},        {"enabled", enabled}, {"interval_minutes", intervalMinutes}};
}

}  // namespace vesk
