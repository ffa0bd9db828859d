#pragma once
#include <optional>
#include <vector>

#include "Core/SiteHistory/LatencyPoint.h"
#include "Core/SiteHistory/SiteIncident.h"

namespace vesk {

// The history of one site as the history sheet shows it; never stored. The empty summary (all
// uptimes absent, all lists empty) stands in when the history could not be fetched.
struct SiteHistorySummary {
  std::optional<double> uptimeDay;    // fractions, 1 = always up
  std::optional<double> uptimeWeek;
  std::optional<double> uptimeMonth;
  std::vector<LatencyPoint> latencyDay;
  std::vector<LatencyPoint> latencyWeek;  // hourly
  std::vector<SiteIncident> incidents;

  bool operator==(const SiteHistorySummary&) const = default;
};

}  // namespace vesk
