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
  return {JsonFields::optionalNumber(object, "uptime_24h"),
          JsonFields::optionalNumber(object, "uptime_7d"),
          JsonFields::optionalNumber(object, "uptime_30d"),
          listOf<CloudLatencyPoint>(object, "latency_24h"),
          listOf<CloudLatencyPoint>(object, "latency_7d_hourly"),
          listOf<CloudIncident>(object, "incidents")};
}

}  // namespace vesk
