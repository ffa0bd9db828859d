/*
 * Builds one outage from its JSON object; the end date has its own optional reader because an
 * outage may still be going on.
 */
#include "App/Cloud/CloudIncident.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudIncident CloudIncident::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {CloudDecoder::date(object, "started_at"), CloudDecoder::optionalDate(object, "ended_at"),
          JsonFields::string(object, "reason")};
}

}  // namespace vesk
