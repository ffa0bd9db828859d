/*
 * Turns a site's check results into short display texts. The text function combines health,
 * latency and certificate expiry, and takes its day count from wholeDaysUntil. The functions keep
 * no state, and the current time comes in as an argument.
 */
#include "Core/WebsitesSnapshot/SiteDetail.h"

#include <cmath>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk::SiteDetail {

std::int64_t wholeDaysUntil(Dates::Date date, Dates::Date now) {
  // Flooring, not truncating: a certificate that expired an hour ago gives -1 and not 0, and one
  // with 36 hours left gives 1.
  const double seconds = std::chrono::duration<double>(date - now).count();
  return static_cast<std::int64_t>(std::floor(seconds / 86400.0));
}

std::optional<std::int64_t> milliseconds(double seconds) {
  const double value = std::round(seconds * 1000.0);
  // Tested before the cast, because converting NaN, infinity or a value past the 64-bit range
  // (about 9.22e18) is undefined.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string text(WebsitesSnapshot::Health health, std::optional<std::int64_t> failedStatusCode,
                 std::optional<std::int64_t> latencyMs, std::optional<Dates::Date> certificateExpiry, Dates::Date now) {
  if (health == WebsitesSnapshot::Health::down) {
    return failedStatusCode ? "HTTP " + std::to_string(*failedStatusCode) : localized("down");
  }
  std::string out;
  if (latencyMs) out = std::to_string(*latencyMs) + " ms";
  if (certificateExpiry) {
    const auto days = wholeDaysUntil(*certificateExpiry, now);
    // There is no lower bound, so an expired certificate still shows, with a negative count.
    if (days <= 29) {
      if (!out.empty()) out += " \u00B7 ";
      out += "\U0001F510 " + std::to_string(days) + " d";
    }
  }
  return out.empty() ? "\u2013" : out;
}

std::string checkedTime(Dates::Date date, Dates::Date now, std::string_view locale) {
  return LocaleFormat::dateTime(date, LocaleFormat::isSameDay(date, now) ? "jm" : "dMMMjm", locale);
}

}  // namespace vesk::SiteDetail
