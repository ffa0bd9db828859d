#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "App/Cloud/CloudSite.h"
#include "Core/WebsiteMonitoring/SiteState.h"

namespace vesk {

// The service's current verdict on one site (GET sites/status answers a list of them).
struct CloudSiteStatus {
  using Date = std::chrono::system_clock::time_point;

  CloudSite site;
  std::string health;  // "up", "slow", "down"; anything else reads as unknown
  std::optional<Date> lastCheckedAt;
  std::optional<std::int64_t> lastStatusCode;
  std::optional<std::int64_t> lastLatencyMs;
  std::string lastProblemKind;    // "timeout", "certificate_invalid", "keyword_missing", "http_status", …
  std::string lastProblemDetail;  // the service's text: shown as plain text only
  std::optional<Date> lastCertificateExpiry;

  bool operator==(const CloudSiteStatus&) const = default;
  static CloudSiteStatus decode(const nlohmann::json& value);

  // The app's state for this verdict: the health (the problem members count only for "down")
  // and, once the service has checked the site, its last result.
  SiteState state() const;

 private:
  SiteProblem problem() const;
};

}  // namespace vesk
