#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Core/WebsiteMonitoring/WebAddress.h"
#include "Platform/Uuid.h"

namespace vesk {

// One site in the user's list. Equality covers every field.
struct MonitoredSite {
  Uuid id;
  std::string name;  // as typed; may be empty or carry blanks
  WebAddress url;    // http or https
  std::optional<std::string> keyword;
  bool isEnabled = true;

  // The name trimmed of spaces and tabs (not of other space characters); else the URL's host;
  // else the URL's text.
  std::string displayName() const;

  bool operator==(const MonitoredSite&) const = default;
};

// JSON form: {"id", "name", "url", "keyword" (left out when absent), "isEnabled"}. Reading is
// strict: a missing or mistyped member, an id that is not a UUID or a url that is not a URL throws
// JsonFields::DecodeError.
void to_json(nlohmann::json& json, const MonitoredSite& site);
void from_json(const nlohmann::json& json, MonitoredSite& site);

}  // namespace vesk
