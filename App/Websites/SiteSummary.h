#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Core/WebsiteMonitoring/SiteState.h"
#include "Platform/Dates.h"

// The one-line summary of a site's last check: the problem or the latency, the HTTP status, the
// certificate's days left and the check time, joined by " · ".
namespace vesk::SiteSummary {

// None before the site's first check.
std::optional<std::string> text(const SiteState& state, Dates::Date now, std::string_view locale);

}  // namespace vesk::SiteSummary
