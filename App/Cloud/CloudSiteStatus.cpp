#include "App/Cloud/CloudSiteStatus.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudSiteStatus CloudSiteStatus::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  const auto* site = JsonFields::optionalObject(object, "site");
  if (!site) throw JsonFields::DecodeError("\"site\" is missing");
  return {CloudSite::decode(*site),
          JsonFields::string(object, "health"),
          CloudDecoder::optionalDate(object, "last_checked_at"),
          JsonFields::optionalInteger(object, "last_status_code"),
          JsonFields::optionalInteger(object, "last_latency_ms"),
          JsonFields::string(object, "last_problem_kind"),
          JsonFields::string(object, "last_problem_detail"),
          CloudDecoder::optionalDate(object, "last_certificate_expiry")};
}

}  // namespace vesk
