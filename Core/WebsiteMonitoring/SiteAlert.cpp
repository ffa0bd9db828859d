/*
 * Decides from two successive health values whether an alert is due, and words that alert for the
 * user. between() creates the alert, and message() later turns it into title, body and symbol.
 */
#include "Core/WebsiteMonitoring/SiteAlert.h"

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {

std::optional<SiteAlert> SiteAlert::between(const SiteState::Health& previous, const SiteState::Health& current) {
  using Kind = SiteState::Health::Kind;
  const bool wasAnswering = previous.kind == Kind::up || previous.kind == Kind::slow;
  const bool isAnswering = current.kind == Kind::up || current.kind == Kind::slow;
  // A down state without a problem raises nothing, since the alert needs the problem for its body.
  if (wasAnswering && current.isDown() && current.problem) return down(*current.problem);
  // Only the direct predecessor counts: down, unknown, up raises no recovery.
  if (previous.isDown() && isAnswering) return recovered();
  return std::nullopt;
}

SiteAlert::Message SiteAlert::message(std::string_view siteName, std::string_view /*locale*/) const {
  // The string table answers for the interface language; the locale is the same one.
  const std::string name(siteName);
  if (kind == Kind::down) {
    return {LocaleFormat::fill(localized("%@ is down"), {name}), problem ? problem->localizedDescription() : std::string(),
            "\U0001F534"};
  }
  return {LocaleFormat::fill(localized("%@ is back up"), {name}), localized("The site responds normally again."),
          "\U0001F7E2"};
}

}  // namespace vesk
