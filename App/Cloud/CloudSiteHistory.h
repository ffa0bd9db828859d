#pragma once
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "App/Cloud/CloudIncident.h"
#include "App/Cloud/CloudLatencyPoint.h"
#include "Core/SiteHistory/SiteHistorySummary.h"

namespace vesk {

// The history of one site (GET sites/<id>/history). Uptimes are fractions (1 = always up).
struct CloudSiteHistory {
  std::optional<double> uptime24h;
  std::optional<double> uptime7d;
  std::optional<double> uptime30d;
  std::vector<CloudLatencyPoint> latency24h;
  std::vector<CloudLatencyPoint> latency7dHourly;
  std::vector<CloudIncident> incidents;

  bool operator==(const CloudSiteHistory&) const = default;
  static CloudSiteHistory decode(const nlohmann::json& value);
  // The history as the app shows it: everything in the order received, incidents numbered from 0.
  SiteHistorySummary summary() const;
};

}  // namespace vesk
