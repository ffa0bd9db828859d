/*
 * Builds the label of a limit window from its length in minutes, choosing the largest unit that
 * divides it evenly, and appends the model when there is one. The overloads without a locale pass
 * on the process locale.
 */
#include "Core/Usage/WindowLabel.h"

#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Core/Usage/UsageWindow.h"
#include "Platform/StringTable.h"

namespace vesk {

namespace WindowLabel {

std::string forMinutes(std::optional<std::int64_t> minutes, const std::string& locale) {
  if (!minutes) return localized("Limit");
  // Must precede the day test, as 10080 is also 7 × 1440.
  if (*minutes == 10080) return localized("Week");
  auto number = [&](std::int64_t value) { return LocaleFormat::integer(value, locale); };
  // Days come before hours because multiples of 1440 also divide by 60: 2880 gives 2 d, 300 gives
  // 5 h, 90 gives 90 min.
  if (*minutes % 1440 == 0) return LocaleFormat::fill(localized("%lld d"), {number(*minutes / 1440)});
  if (*minutes % 60 == 0) return LocaleFormat::fill(localized("%lld h"), {number(*minutes / 60)});
  return LocaleFormat::fill(localized("%lld min"), {number(*minutes)});
}

std::string forMinutes(std::optional<std::int64_t> minutes) { return forMinutes(minutes, AppLocale::processLocale()); }

}  // namespace WindowLabel

std::string UsageWindow::label() const { return label(AppLocale::processLocale()); }

std::string UsageWindow::label(const std::string& locale) const {
  auto length = WindowLabel::forMinutes(minutes, locale);
  if (!model) return length;
  return LocaleFormat::fill(localized("%@ · %@"), {length, *model});
}

}  // namespace vesk
