/*
 * Builds site entries from monitoring state and converts a whole snapshot to and from JSON.
 * Site::of condenses one site's state into an entry, the snapshot's to_json writes the entries
 * out, and from_json rebuilds them through decodeSite. Both directions take the health texts from
 * rawName, so what is written can be read back. The problem count and the latest check are worked
 * out from the site list at each call and not stored.
 */
#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Core/WebsitesSnapshot/SiteDetail.h"
#include "Platform/JsonFields.h"

namespace vesk {
namespace {

// The healths decodeSite accepts. A new enumerator needs an entry here and a case in rawName, or a
// file that holds it fails to decode.
constexpr WebsitesSnapshot::Health kHealths[] = {WebsitesSnapshot::Health::unknown, WebsitesSnapshot::Health::up,
                                                 WebsitesSnapshot::Health::slow, WebsitesSnapshot::Health::down};

std::optional<Dates::Date> optionalDate(const nlohmann::json& json, std::string_view key) {
  auto seconds = JsonFields::optionalNumber(json, key);
  return seconds ? std::optional(Dates::fromSecondsSince2001(*seconds)) : std::nullopt;
}

// An unset optional leaves its key out instead of writing null, and dates go out as the same
// seconds since 2001 that optionalDate reads back.
void to_json(nlohmann::json& json, const WebsitesSnapshot::Site& site) {
  json = nlohmann::json{{"id", site.id.text()}, {"name", site.name}, {"health", rawName(site.health)}};
  if (site.failedStatusCode) json["failedStatusCode"] = *site.failedStatusCode;
  if (site.latencyMs) json["latencyMs"] = *site.latencyMs;
  if (site.certificateExpiry) json["certificateExpiry"] = Dates::secondsSince2001(*site.certificateExpiry);
  if (site.uptimeDay) json["uptimeDay"] = *site.uptimeDay;
  if (site.checkedAt) json["checkedAt"] = Dates::secondsSince2001(*site.checkedAt);
}

WebsitesSnapshot::Site decodeSite(const nlohmann::json& json) {
  JsonFields::object(json, "site");
  WebsitesSnapshot::Site site;
  auto id = Uuid::parse(JsonFields::string(json, "id"));
  // Without a valid id the entry is refused, and since from_json does not catch the error, one bad
  // site rejects the whole snapshot.
  if (!id) throw JsonFields::DecodeError("\"id\" is not a UUID");
  site.id = *id;
  site.name = JsonFields::string(json, "name");
  const std::string health = JsonFields::string(json, "health");
  // Looks the text up by comparing it with rawName of each candidate, so no second table of names
  // has to be kept in step. The match is exact, including case: "Down" is refused.
  const auto* match = std::find_if(std::begin(kHealths), std::end(kHealths),
                                   [&](WebsitesSnapshot::Health candidate) { return health == rawName(candidate); });
  if (match == std::end(kHealths)) throw JsonFields::DecodeError("unknown health \"" + health + "\"");
  site.health = *match;
  site.failedStatusCode = JsonFields::optionalInteger(json, "failedStatusCode");
  site.latencyMs = JsonFields::optionalInteger(json, "latencyMs");
  site.certificateExpiry = optionalDate(json, "certificateExpiry");
  site.uptimeDay = JsonFields::optionalNumber(json, "uptimeDay");
  site.checkedAt = optionalDate(json, "checkedAt");
  return site;
}

}  // namespace

const char* rawName(WebsitesSnapshot::Health health) {
  switch (health) {
    case WebsitesSnapshot::Health::unknown: return "unknown";
    case WebsitesSnapshot::Health::up: return "up";
    case WebsitesSnapshot::Health::slow: return "slow";
    case WebsitesSnapshot::Health::down: return "down";
  }
  // Reached only by a value outside the enumeration.
  return "unknown";
}

WebsitesSnapshot::Site WebsitesSnapshot::Site::of(const MonitoredSite& site, const SiteState& state,
                                                   std::optional<double> uptimeDay) {
  // Health starts as unknown, and the switch below replaces it for the other three kinds.
  Site entry{site.id, site.displayName(), Health::unknown};
  const auto& problem = state.health.problem;
  switch (state.health.kind) {
    case SiteState::Health::Kind::down: entry.health = Health::down; break;
    case SiteState::Health::Kind::up: entry.health = Health::up; break;
    case SiteState::Health::Kind::slow: entry.health = Health::slow; break;
    case SiteState::Health::Kind::unknown: break;
  }
  // The code is copied only for a problem of kind httpStatus. A site that is down for another
  // reason keeps it empty, and SiteDetail::text then shows the translated "down" instead of "HTTP
  // 503", say.
  if (state.health.isDown() && problem && problem->kind == SiteProblem::Kind::httpStatus)
    entry.failedStatusCode = problem->statusCode;
  // Before the first result, latency, certificate expiry and check time all stay empty.
  if (const auto& result = state.lastResult) {
    // Seconds become whole milliseconds: 0.2454 gives 245. A value that does not fit leaves the
    // latency empty.
    if (result->latency) entry.latencyMs = SiteDetail::milliseconds(*result->latency);
    entry.certificateExpiry = result->certificateExpiry;
    entry.checkedAt = result->date;
  }
  entry.uptimeDay = uptimeDay;
  return entry;
}

int WebsitesSnapshot::problemCount() const {
  return static_cast<int>(std::count_if(sites.begin(), sites.end(), [](const Site& site) {
    return site.health == Health::slow || site.health == Health::down;
  }));
}

std::optional<Dates::Date> WebsitesSnapshot::lastCheckedAt() const {
  std::optional<Dates::Date> latest;
  for (const auto& site : sites) {
    // Sites without a check are skipped, and the first one with a check is taken as it is because
    // there is nothing yet to compare it with.
    if (site.checkedAt && (!latest || *site.checkedAt > *latest)) latest = site.checkedAt;
  }
  return latest;
}

void to_json(nlohmann::json& json, const WebsitesSnapshot& snapshot) {
  nlohmann::json sites = nlohmann::json::array();
  for (const auto& site : snapshot.sites) {
    nlohmann::json entry;
    // Called directly because the library finds conversions by argument-dependent lookup, which
    // does not look into the unnamed namespace where the overload for Site lives.
    to_json(entry, site);
    sites.push_back(std::move(entry));
  }
  json = nlohmann::json{{"date", Dates::secondsSince2001(snapshot.date)}, {"isSignedIn", snapshot.isSignedIn},
                        {"sites", std::move(sites)}};
}

void from_json(const nlohmann::json& json, WebsitesSnapshot& snapshot) {
  JsonFields::object(json, "snapshot");
  snapshot.date = Dates::fromSecondsSince2001(JsonFields::number(json, "date"));
  snapshot.isSignedIn = JsonFields::boolean(json, "isSignedIn");
  // The target may already hold sites; without clearing, the decoded ones would be added to them.
  // An error thrown further on leaves the target partly filled.
  snapshot.sites.clear();
  for (const auto& entry : JsonFields::array(json, "sites")) snapshot.sites.push_back(decodeSite(entry));
}

}  // namespace vesk
