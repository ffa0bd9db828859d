/*
 * Renders numbers and relative times through ICU and puts finished texts into localised formats.
 * processLocale alone looks at the environment; the formatting functions use the identifier they
 * are handed and build their formatter anew on each call. fill knows no locale, so its values must
 * be formatted before they are passed in.
 */
#include "Core/Usage/LocaleFormat.h"

#include "Core/System/IcuFormat.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vesk::LocaleFormat {
namespace {

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale icuLocale(const std::string& locale) { return IcuFormat::locale(locale); }

}  // namespace

std::string processLocale() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset. The first one with a value decides, even when it
    // names no real locale: LC_ALL=C wins over LANG=de_DE.
    if (!value || !*value) continue;
    std::string id(value);
    // Cuts the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8" becomes "C"
    // for the test below.
    id = id.substr(0, id.find_first_of(".@"));
    if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
    return id;
  }
  return "en_US_POSIX";
}

std::string integer(std::int64_t value, const std::string& locale) {
  // The value passes through a double, which holds every integer exactly up to 2^53 in magnitude.
  return IcuFormat::format(icu::number::NumberFormatter::withLocale(icuLocale(locale)), static_cast<double>(value));
}

std::string decimal(double value, int minFraction, int maxFraction, const std::string& locale) {
  // Ties go to the even digit: with no fraction digits, 2.5 gives 2 and 3.5 gives 4.
  auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                       .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction))
                       .roundingMode(UNUM_ROUND_HALFEVEN);
  return IcuFormat::format(formatter, value);
}

std::string relativeNarrow(Dates::Date date, Dates::Date now, const std::string& locale) {
  double seconds = std::chrono::duration<double>(date - now).count();
  double magnitude = std::fabs(seconds);
  UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
  double amount = magnitude;
  // Takes the largest unit that is reached at least once. Days are the largest on offer, so ten
  // days stay ten days.
  if (magnitude >= 86400) { unit = UDAT_RELATIVE_DAYS; amount = magnitude / 86400; }
  else if (magnitude >= 3600) { unit = UDAT_RELATIVE_HOURS; amount = magnitude / 3600; }
  else if (magnitude >= 60) { unit = UDAT_RELATIVE_MINUTES; amount = magnitude / 60; }
  // Part units are dropped, not rounded: 5400 seconds are 1.5 hours and show as 1 hour.
  amount = std::floor(amount);
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_NARROW,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  // The amount carries no sign; the direction tells past from future. No difference at all counts
  // as future.
  formatter.format(amount, seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, text, status);
  return U_FAILURE(status) ? std::string() : utf8(text);
}

std::string fill(std::string_view format, std::initializer_list<std::string> values) {
  std::vector<std::string> arguments(values);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '%') { out.push_back('%'); i = j; continue; }
    std::size_t index = next;
    bool positional = false;
    std::size_t digits = j;
    while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
    // Digits are a position only when '$' follows. In "%5d" they are not, so j stays on the 5, no
    // specifier matches and the text is copied as it stands.
    if (digits > j && digits < format.size() && format[digits] == '$') {
      // Positions count from 1, the arguments from 0.
      index = std::stoul(std::string(format.substr(j, digits - j))) - 1;
      positional = true;
      j = digits + 1;
    }
    std::size_t length = 0;
    for (std::string_view spec : {"@", "lld", "ld", "d"}) {
      if (format.substr(j, spec.size()) == spec) { length = spec.size(); break; }
    }
    // A percent sign that starts no known specifier is ordinary text, as in "100% done".
    if (length == 0) { out.push_back('%'); continue; }
    // A placeholder without a value disappears from the text. Positional ones leave next alone:
    // "%2$@ %@" with "a" and "b" gives "b a".
    if (index < arguments.size()) out += arguments[index];
    if (!positional) ++next;
    // Stops on the specifier's last character, since the loop adds one more.
    i = j + length - 1;
  }
  return out;
}

}  // namespace vesk::LocaleFormat
