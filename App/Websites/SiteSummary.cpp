/*
 * Collects the pieces of the summary in a fixed order, skipping those the last result lacks, then
 * joins them. The check time is added without a condition, so the line is never empty.
 */
#include "App/Websites/SiteSummary.h"

#include <vector>

#include "Core/Text/LocaleFormat.h"
#include "Core/WebsitesSnapshot/SiteDetail.h"
#include "Platform/StringTable.h"

namespace vesk::SiteSummary {

std::optional<std::string> text(const SiteState& state, Dates::Date now, std::string_view locale) {
  if (!state.lastResult) return std::nullopt;
  const auto& result = *state.lastResult;
  const auto& health = state.health;
  std::vector<std::string> parts;
  // A down site shows its problem in place of the latency; one that is down without a problem
  // falls back to the latency.
  if (health.isDown() && health.problem) {
    parts.push_back(health.problem->localizedDescription());
  } else if (result.latency) {
    if (auto ms = SiteDetail::milliseconds(*result.latency)) parts.push_back(std::to_string(*ms) + " ms");
  }
  if (result.statusCode) {
    // A down site whose problem is httpStatus 503 gets no separate "HTTP 503" part; a differing
    // code is still added.
    const bool sameAsProblem = health.isDown() && health.problem &&
                               health.problem->kind == SiteProblem::Kind::httpStatus &&
                               health.problem->statusCode == *result.statusCode;
    if (!sameAsProblem) parts.push_back("HTTP " + std::to_string(*result.statusCode));
  }
  if (result.certificateExpiry) {
    parts.push_back(LocaleFormat::fill(localized("certificate %lld days"),
                                       {std::to_string(SiteDetail::wholeDaysUntil(*result.certificateExpiry, now))}));
  }
  parts.push_back(LocaleFormat::fill(localized("checked %@"), {SiteDetail::checkedTime(result.date, now, locale)}));
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " \u00B7 ") + part;
  return out;
}

}  // namespace vesk::SiteSummary
