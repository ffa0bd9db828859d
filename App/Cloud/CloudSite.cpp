#include "App/Cloud/CloudSite.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudSite CloudSite::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {CloudDecoder::uuid(object, "id"),        JsonFields::string(object, "name"),
          JsonFields::string(object, "url"),       JsonFields::string(object, "keyword"),
          JsonFields::boolean(object, "enabled"), JsonFields::integer(object, "interval_minutes")};
}

nlohmann::ordered_json CloudSite::wireDocument() const {
  return {{"id", id.text()},           {"name", name},       {"url", url},
          {"keyword", keyword},        {"enabled", enabled}, {"interval_minutes", intervalMinutes}};
}

}  // namespace vesk
