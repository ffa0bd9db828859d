/*
 * Turns the service's JSON for a site into typed latency points and incidents, then into the Core
 * summary. decode() builds the three lists through listOf(), which lets each element type decode
 * itself, and summary() copies the result field by field.
 */
#include "App/Cloud/CloudSiteHistory.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {
namespace {

template <class T>
std::vector<T> listOf(const nlohmann::json& object, std::string_view key) {
  std::vector<T> list;
  for (const auto& element : JsonFields::array(object, key)) list.push_back(T::decode(element));
  return list;
}

}  // namespace

CloudSiteHistory CloudSiteHistory::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  // The initializer is positional, so these values must keep the declaration order of the struct's
  // members.
  return {JsonFields::optionalNumber(object, "uptime_24h"),
          JsonFields::optionalNumber(object, "uptime_7d"),
          JsonFields::optionalNumber(object, "uptime_30d"),
          listOf<CloudLatencyPoint>(object, "latency_24h"),
          listOf<CloudLatencyPoint>(object, "latency_7d_hourly"),
          listOf<CloudIncident>(object, "incidents")};
}

SiteHistorySummary CloudSiteHistory::summary() const {
  auto points = [](const std::vector<CloudLatencyPoint>& list) {
    std::vector<LatencyPoint> converted;
    for (const auto& point : list) converted.push_back({point.at, point.latencyMs});
    return converted;
  };
  SiteHistorySummary result{uptime24h, uptime7d, uptime30d, points(latency24h), points(latency7dHourly), {}};
  // An incident's number is its position in this list, not a lasting id.
  for (std::size_t i = 0; i < incidents.size(); ++i)
    result.incidents.push_back({static_cast<std::int64_t>(i), incidents[i].startedAt, incidents[i].endedAt, incidents[i].reason});
  return result;
}

}  // namespace vesk
