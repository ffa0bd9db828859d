/*
 * Picks the name to show for a site and converts sites to and from JSON. Identifiers and addresses
 * are written as text and parsed again on reading, where text that does not parse is refused.
 */
#include "Core/WebsiteMonitoring/MonitoredSite.h"

#include <nlohmann/json.hpp>

#include "Core/Sessions/UnicodeText.h"
#include "Platform/JsonFields.h"

namespace vesk {

std::string MonitoredSite::displayName() const {
  const std::string_view trimmed = UnicodeText::trim(name, UnicodeText::isSpaceOrTab);
  if (!trimmed.empty()) return std::string(trimmed);
  // The host may be absent or present but empty; both fall through to the full text.
  if (url.host && !url.host->empty()) return *url.host;
  return url.text();
}

void to_json(nlohmann::json& json, const MonitoredSite& site) {
  json = nlohmann::json{{"id", site.id.text()}, {"name", site.name}, {"url", site.url.text()}, {"isEnabled", site.isEnabled}};
  if (site.keyword) json["keyword"] = *site.keyword;
}

void from_json(const nlohmann::json& json, MonitoredSite& site) {
  JsonFields::object(json, "site");
  auto id = Uuid::parse(JsonFields::string(json, "id"));
  if (!id) throw JsonFields::DecodeError("\"id\" is not a UUID");
  auto url = WebAddress::parse(JsonFields::string(json, "url"));
  if (!url) throw JsonFields::DecodeError("\"url\" is not a URL");
  // `site` is first changed here, after id and url have parsed; a bad member further down still
  // throws with these fields already replaced.
  site.id = *id;
  site.name = JsonFields::string(json, "name");
  site.url = std::move(*url);
  site.keyword = JsonFields::optionalString(json, "keyword");
  site.isEnabled = JsonFields::boolean(json, "isEnabled");
}

}  // namespace vesk
