#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Core/WebsiteMonitoring/MonitoredSite.h"
#include "Platform/Uuid.h"

namespace vesk {

// One monitored site as the service sends and receives it.
struct CloudSite {
  Uuid id;
  std::string name;     // possibly empty
  std::string url;      // absolute URL text, as sent
  std::string keyword;  // "" = none
  bool enabled = true;
  std::int64_t intervalMinutes = 0;

  bool operator==(const CloudSite&) const = default;

  static CloudSite decode(const nlohmann::json& value);
  // The wire form of a monitored site with the interval of this synchronisation.
  static CloudSite from(const MonitoredSite& site, std::int64_t intervalMinutes);

  // The site in the app's model; none when `url` is not an http or https address (the model
  // holds no other kind). The service's interval is not carried over.
  std::optional<MonitoredSite> monitoredSite() const;
  // The request form: every member present, snake-case keys, the id in upper case.
  nlohmann::ordered_json wireDocument() const;
};

}  // namespace vesk
