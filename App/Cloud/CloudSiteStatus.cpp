/*
 * Decodes one status entry and translates its loose strings into the Core state. decode() throws
 * when there is no "site" object, since the verdict would belong to nothing. state() then maps the
 * health text and asks problem() for a cause only when the site is down.
 */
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

SiteProblem CloudSiteStatus::problem() const {
  if (lastProblemKind == "timeout") return SiteProblem::timeout();
  if (lastProblemKind == "certificate_invalid") return SiteProblem::certificateInvalid();
  if (lastProblemKind == "keyword_missing") return SiteProblem::keywordMissing();
  // An HTTP problem needs its code: "http_status" without one falls through to unreachable with
  // the service's detail text, as does an unknown kind.
  if (lastProblemKind == "http_status" && lastStatusCode) return SiteProblem::httpStatus(*lastStatusCode);
  return SiteProblem::unreachable(lastProblemDetail);
}

SiteState CloudSiteStatus::state() const {
  SiteState state;
  // Without a check time, a code or latency that came along is left out.
  if (lastCheckedAt) {
    std::optional<double> latency;
    // Milliseconds become seconds, so 250 is stored as 0.25.
    if (lastLatencyMs) latency = static_cast<double>(*lastLatencyMs) / 1000.0;
    state.lastResult = SiteProbeResult{*lastCheckedAt, lastStatusCode, latency, lastCertificateExpiry};
  }
  if (health == "up") state.health = SiteState::Health::up();
  else if (health == "slow") state.health = SiteState::Health::slow();
  else if (health == "down") state.health = SiteState::Health::down(problem());
  else state.health = SiteState::Health::unknown();
  return state;
}

}  // namespace vesk
