#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"
#include "Platform/Dates.h"

// The short texts shown after a site's name (popover, widget).
namespace vesk::SiteDetail {

// Down: "HTTP <code>", else the translated "down". Otherwise the latency ("245 ms") and, when
// the certificate expires within 29 whole days (or has expired), "🔐 <days> d", joined by " · ";
// an en dash when neither applies.
std::string text(WebsitesSnapshot::Health health, std::optional<std::int64_t> failedStatusCode,
                 std::optional<std::int64_t> latencyMs, std::optional<Dates::Date> certificateExpiry, Dates::Date now);

// Hour and minute when `date` falls on the same day as `now`, else also day and abbreviated month.
std::string checkedTime(Dates::Date date, Dates::Date now, std::string_view locale);

// Whole days from `now` to `date`, rounded down (negative once passed).
std::int64_t wholeDaysUntil(Dates::Date date, Dates::Date now);
// Seconds × 1000 rounded half away from zero; none when it does not fit.
std::optional<std::int64_t> milliseconds(double seconds);

}  // namespace vesk::SiteDetail
