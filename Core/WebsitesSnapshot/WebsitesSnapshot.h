#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Core/WebsiteMonitoring/MonitoredSite.h"
#include "Core/WebsiteMonitoring/SiteState.h"
#include "Platform/Dates.h"
#include "Platform/Uuid.h"

namespace vesk {

// What the websites widget shows: the enabled sites of the user's list with their latest state,
// written by the app to websites.json and read by vesk-widgets.
struct WebsitesSnapshot {
  enum class Health { unknown, up, slow, down };

  struct Site {
    Uuid id;
    std::string name;  // the display name
    Health health = Health::unknown;
    std::optional<std::int64_t> failedStatusCode;  // only when down with an HTTP status
    std::optional<std::int64_t> latencyMs;
    std::optional<Dates::Date> certificateExpiry;
    std::optional<double> uptimeDay;  // 0…1 over the last 24 hours
    std::optional<Dates::Date> checkedAt;

    // The widget's view of one site and its state: the display name, the health mapped one to
    // one, the failing HTTP status, the latency in whole milliseconds and the last check.
    static Site of(const MonitoredSite& site, const SiteState& state, std::optional<double> uptimeDay);

    bool operator==(const Site&) const = default;
  };

  Dates::Date date;
  bool isSignedIn = false;
  std::vector<Site> sites;

  // Sites that are slow or down (unknown ones do not count).
  int problemCount() const;
  // The latest check among the sites; none when no site has one.
  std::optional<Dates::Date> lastCheckedAt() const;

  bool operator==(const WebsitesSnapshot&) const = default;
};

// The raw texts of the four healths: "unknown", "up", "slow", "down".
const char* rawName(WebsitesSnapshot::Health health);

// File form: dates as seconds since 2001-01-01 UTC, optional members left out. Reading is
// strict: a missing or mistyped required member, an id that is not a UUID or an unknown health
// throws JsonFields::DecodeError.
void to_json(nlohmann::json& json, const WebsitesSnapshot& snapshot);
void from_json(const nlohmann::json& json, WebsitesSnapshot& snapshot);

}  // namespace vesk
