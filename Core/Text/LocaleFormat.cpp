/*
 * Formats numbers, measures, durations, relative times and dates for a given locale through ICU,
 * and fills placeholders in translated texts. Number functions describe their settings as a key
 * and pass a builder that runs only when the thread has no formatter for that key. Durations are
 * split into units and written by one shared helper, and the relative times share another. ICU
 * errors travel in a status value that later ICU calls leave alone once it has failed, so it is
 * mostly checked at the end; the result is then empty or a simple fallback.
 */
#include "Core/Text/LocaleFormat.h"

#include "Core/Text/DateTimeFormat.h"
#include "Core/Text/IcuFormat.h"

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/measfmt.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace vesk::LocaleFormat {
namespace {

using namespace icu::number;

// Ties go to the even digit: 0.125 with at most two fraction digits gives 0.12.
LocalizedNumberFormatter numbers(std::string_view locale) {
  return NumberFormatter::withLocale(IcuFormat::locale(locale)).roundingMode(UNUM_ROUND_HALFEVEN);
}

// The measures as one text; none when ICU failed, `status` included.
std::string measuresText(const std::vector<icu::Measure>& measures, UMeasureFormatWidth width, std::string_view locale,
                         UErrorCode status) {
  icu::MeasureFormat formatter(IcuFormat::locale(locale), width, status);
  icu::UnicodeString text;
  icu::FieldPosition position;
  if (U_SUCCESS(status)) formatter.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
  return U_FAILURE(status) ? std::string() : IcuFormat::utf8(text);
}

// ICU builds a formatter's whole pipeline (numbering system, patterns, unit data) on each of a
// new formatter's first calls; a kept one formats at once. The open details format dozens of
// numbers every 2 seconds, so each thread keeps its formatters by locale and settings.
enum class Kind { integer, decimal, percent, percentWithFraction, percentFixed, celsius, gigahertz };
using Settings = std::tuple<std::string, Kind, int, int>;

// `settings` must hold everything that `make` depends on. If a setting is missing from the key, a
// formatter built for another value is returned. The map is per thread, so no lock is needed.
std::string formatWith(const Settings& settings, double value, const std::function<LocalizedNumberFormatter()>& make) {
  thread_local std::map<Settings, LocalizedNumberFormatter> kept;
  auto found = kept.find(settings);
  if (found == kept.end()) {
    // Clearing comes before the insertion, so `found` never refers to a removed entry.
    if (kept.size() >= 64) kept.clear();  // a bound, should locales come and go
    found = kept.emplace(settings, make()).first;
  }
  return IcuFormat::format(found->second, value);
}

// Days (or, without them, all the hours), hours and minutes of `total` seconds: at most
// `maxUnits` units, zero units left out, zero minutes when nothing is left.
std::string durationText(long long total, bool withDays, int maxUnits, UMeasureFormatWidth width,
                         std::string_view locale) {
  // Leftover seconds are dropped. 93784 s gives 1 day, 2 hours, 3 minutes; without days it gives
  // 26 hours, 3 minutes.
  const long long values[] = {withDays ? total / 86400 : 0, withDays ? total % 86400 / 3600 : total / 3600,
                              total % 3600 / 60};
  UErrorCode status = U_ZERO_ERROR;
  // Each call creates a new unit, which the Measure it is handed to then owns; call it only when
  // the result goes into a Measure.
  auto unitAt = [&status](int index) {
    return index == 0 ? icu::MeasureUnit::createDay(status)
                      : index == 1 ? icu::MeasureUnit::createHour(status) : icu::MeasureUnit::createMinute(status);
  };
  std::vector<icu::Measure> measures;
  // Only units that were added count towards `maxUnits`, so 86700 s with two units gives 1 day and
  // 5 minutes, the zero hours passed over.
  for (int index = 0; index < 3 && static_cast<int>(measures.size()) < maxUnits; ++index) {
    if (values[index] != 0) measures.emplace_back(icu::Formattable(static_cast<int64_t>(values[index])), unitAt(index), status);
  }
  // Reached for 45 s, for example; an empty list would leave no text to show.
  if (measures.empty()) measures.emplace_back(icu::Formattable(static_cast<int64_t>(0)), unitAt(2), status);
  return measuresText(measures, width, locale, status);
}

}  // namespace

std::string integer(std::int64_t value, std::string_view locale) {
  // The formatter works on a double, so values beyond 2^53 may lose their last digits.
  return formatWith({std::string(locale), Kind::integer, 0, 0}, static_cast<double>(value),
                    [&] { return NumberFormatter::withLocale(IcuFormat::locale(locale)); });
}

std::string decimal(double value, int minFraction, int maxFraction, std::string_view locale) {
  return formatWith({std::string(locale), Kind::decimal, minFraction, maxFraction}, value, [&] {
    return numbers(locale).precision(Precision::minMaxFraction(minFraction, maxFraction));
  });
}

// The percent unit only adds the sign; the scale does the multiplication, so 0.256 becomes 26%.
std::string percent(double fraction, std::string_view locale) {
  return formatWith({std::string(locale), Kind::percent, 0, 0}, fraction, [&] {
    return numbers(locale).unit(icu::NoUnit::percent()).scale(Scale::powerOfTen(2)).precision(Precision::integer());
  });
}

std::string percentWithFraction(double fraction, int minFraction, int maxFraction, std::string_view locale) {
  return formatWith({std::string(locale), Kind::percentWithFraction, minFraction, maxFraction}, fraction, [&] {
    return numbers(locale)
        .unit(icu::NoUnit::percent())
        .scale(Scale::powerOfTen(2))
        .precision(Precision::minMaxFraction(minFraction, maxFraction));
  });
}

std::string measure(double value, MeasureUnit unit, UnitWidth width, int fractionDigits, std::string_view locale) {
  // Width and digits take the two number slots of the key. A unit other than Celsius is treated as
  // gigahertz both here and in the builder, so a new unit needs its own Kind as well as its own
  // ICU unit, or the two would share a kept formatter.
  const Settings settings{std::string(locale), unit == MeasureUnit::celsius ? Kind::celsius : Kind::gigahertz,
                          width == UnitWidth::narrow ? 1 : 0, fractionDigits};
  return formatWith(settings, value, [&] {
    const icu::MeasureUnit measureUnit =
        unit == MeasureUnit::celsius ? icu::MeasureUnit::getCelsius() : icu::MeasureUnit::getGigahertz();
    return numbers(locale)
        .unit(measureUnit)
        .unitWidth(width == UnitWidth::narrow ? UNUM_UNIT_WIDTH_NARROW : UNUM_UNIT_WIDTH_SHORT)
        .precision(Precision::fixedFraction(fractionDigits));
  });
}

std::string percent(double fraction, int fractionDigits, std::string_view locale) {
  return formatWith({std::string(locale), Kind::percentFixed, fractionDigits, 0}, fraction, [&] {
    return numbers(locale)
        .unit(icu::NoUnit::percent())
        .scale(Scale::powerOfTen(2))
        .precision(Precision::fixedFraction(fractionDigits));
  });
}

// Writes the largest non-zero unit and the one directly below it. 93784 s gives days and hours
// only. A negative length counts as zero.
std::string leadingUnitsWide(std::chrono::seconds length, std::string_view locale) {
  const long long total = std::max<long long>(0, length.count());
  const long long values[] = {total / 86400, total % 86400 / 3600, total % 3600 / 60};
  UErrorCode status = U_ZERO_ERROR;
  const icu::MeasureUnit units[] = {icu::MeasureUnit::getDay(), icu::MeasureUnit::getHour(),
                                    icu::MeasureUnit::getMinute()};
  // Stops at minutes even when they are zero, so there is at least one unit to write.
  std::size_t first = 0;
  while (first < 2 && values[first] == 0) ++first;
  std::vector<icu::Measure> measures;
  for (std::size_t i = first; i < std::min<std::size_t>(first + 2, 3); ++i) {
    // A zero second unit is left out and not replaced by a smaller one: 86700 s gives 1 day, where
    // durationText would add the 5 minutes. The emptiness test keeps a lone zero-minutes entry.
    if (values[i] == 0 && !measures.empty()) continue;
    // The Measure takes ownership of its unit, so it gets a copy and not the array's element.
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(values[i])), units[i].clone(), status);
  }
  return measuresText(measures, UMEASFMT_WIDTH_WIDE, locale, status);
}

// Goes past ICU, so there is no grouping and no locale argument. Text that does not fit the buffer
// is cut by snprintf.
std::string fixedDecimal(double value, int fractionDigits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
  return buffer;
}

std::string hoursMinutesNarrow(double seconds, std::string_view locale) {
  // Converting NaN, infinity or a value too large for long long is undefined, so these are caught
  // before the cast and become 0, as do negative values.
  const long long total = seconds > 0 && std::isfinite(seconds) && seconds < 9e15 ? static_cast<long long>(seconds) : 0;
  return durationText(total, false, 2, UMEASFMT_WIDTH_NARROW, locale);
}

namespace {
// The largest unit (day, hour, minute, second) that fits the distance, and how many whole ones.
std::pair<int, double> relativeAmount(double seconds) {
  // The sign is left to the callers. Rounding is downwards: 119 s is 1 minute and 7199 s is 1
  // hour.
  const double magnitude = std::fabs(seconds);
  if (magnitude >= 86400) return {3, std::floor(magnitude / 86400)};
  if (magnitude >= 3600) return {2, std::floor(magnitude / 3600)};
  if (magnitude >= 60) return {1, std::floor(magnitude / 60)};
  return {0, std::floor(magnitude)};
}

// `format(formatter, seconds, rank, amount, text, status)` writes the text in the given style.
template <class Format>
std::string relativeText(Dates::Date date, Dates::Date now, std::string_view locale,
                         UDateRelativeDateTimeFormatterStyle style, Format format) {
  // Positive when `date` lies after `now`; the callers choose between past and future by this
  // sign.
  const double seconds = std::chrono::duration<double>(date - now).count();
  const auto [rank, amount] = relativeAmount(seconds);
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(IcuFormat::locale(locale), nullptr, style, UDISPCTX_CAPITALIZATION_NONE,
                                           status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format(formatter, seconds, rank, amount, text, status);
  return U_FAILURE(status) ? std::string() : IcuFormat::utf8(text);
}
}  // namespace

std::string relativeNarrow(Dates::Date date, Dates::Date now, std::string_view locale) {
  return relativeText(date, now, locale, UDAT_STYLE_NARROW,
                      [](auto& formatter, double seconds, int rank, double amount, auto& text, auto& status) {
                        // Indexed by the rank from relativeAmount, so the order must stay seconds,
                        // minutes, hours, days.
                        constexpr UDateRelativeUnit kUnits[] = {UDAT_RELATIVE_SECONDS, UDAT_RELATIVE_MINUTES,
                                                                UDAT_RELATIVE_HOURS, UDAT_RELATIVE_DAYS};
                        // This ICU call takes the direction separately, so the amount stays
                        // positive. A difference of exactly zero counts as future.
                        formatter.format(amount, seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT,
                                         kUnits[rank], text, status);
                      });
}

std::string relativeNamed(Dates::Date date, Dates::Date now, std::string_view locale) {
  return relativeText(date, now, locale, UDAT_STYLE_LONG,
                      [](auto& formatter, double seconds, int rank, double amount, auto& text, auto& status) {
                        constexpr URelativeDateTimeUnit kUnits[] = {UDAT_REL_UNIT_SECOND, UDAT_REL_UNIT_MINUTE,
                                                                    UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_DAY};
                        // This ICU call takes a signed amount and uses words where the language
                        // has them, so -1 day is "yesterday" in English. The day count is elapsed
                        // time, not calendar days: 23 hours ago stays in hours even if midnight
                        // lies between.
                        formatter.format(seconds < 0 ? -amount : amount, kUnits[rank], text, status);
                      });
}

namespace {

// ICU dates are milliseconds since 1970 held in a double.
UDate icuDate(Dates::Date date) { return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count(); }

}  // namespace

std::string dateTime(Dates::Date date, std::string_view skeleton, std::string_view locale) {
  return DateTimeFormat(skeleton, locale)(date);
}

// Compares in the default time zone of ICU. The era is included because year numbers repeat in
// each era. An ICU error gives false.
bool isSameDay(Dates::Date a, Dates::Date b) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  if (U_FAILURE(status)) return false;
  auto day = [&](Dates::Date date) {
    // Both dates use the one calendar in turn; the fields are copied into the tuple before the
    // next setTime replaces them.
    calendar->setTime(icuDate(date), status);
    return std::tuple(calendar->get(UCAL_ERA, status), calendar->get(UCAL_YEAR, status),
                      calendar->get(UCAL_DAY_OF_YEAR, status));
  };
  const auto first = day(a);
  const auto second = day(b);
  return U_SUCCESS(status) && first == second;
}

std::string duration(std::chrono::seconds length, int maxUnits, std::string_view locale) {
  return durationText(std::max<long long>(0, length.count()), true, maxUnits, UMEASFMT_WIDTH_NARROW, locale);
}

// Only two forms exist, so each category other than "one" takes `other`. The locale decides what
// "one" means: in French it includes 0, so `one` should carry a placeholder and not a written-out
// 1.
std::string plural(std::int64_t count, std::string_view one, std::string_view other, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(IcuFormat::locale(locale), status));
  bool isOne = false;
  if (U_SUCCESS(status) && rules) isOne = rules->select(static_cast<double>(count)) == icu::UnicodeString(u"one");
  else isOne = count == 1;  // no rules for the locale: the English ones
  return fill(isOne ? one : other, {integer(count, locale)});
}

// Replaces %@, %d, %ld and %lld, also in the numbered form, with ready-made texts: "%2$@ of %1$@"
// with "3" and "9" gives "9 of 3". Inserted values are not scanned again, so a percent sign in
// them stays as it is.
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
    if (digits > j && digits < format.size() && format[digits] == '$') {
      // Positions count from 1. Position 0 wraps to a huge index, which the bounds test below
      // turns into no text.
      index = std::stoul(std::string(format.substr(j, digits - j))) - 1;
      positional = true;
      j = digits + 1;
    }
    std::size_t length = 0;
    for (std::string_view spec : {"@", "lld", "ld", "d"}) {
      if (format.substr(j, spec.size()) == spec) { length = spec.size(); break; }
    }
    // An unknown conversion uses up no value. Only the percent sign is written here, and the loop
    // copies the rest as ordinary text, so "%s" comes out as "%s".
    if (length == 0) { out.push_back('%'); continue; }
    if (index < arguments.size()) out += arguments[index];
    // Numbered placeholders leave the counter alone, so unnumbered ones still take the values in
    // order from the first.
    if (!positional) ++next;
    // Points at the last character of the placeholder; the loop's increment then moves past it.
    i = j + length - 1;
  }
  return out;
}

}  // namespace vesk::LocaleFormat
