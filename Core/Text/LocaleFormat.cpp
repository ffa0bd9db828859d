#include "Core/Text/LocaleFormat.h"

#include "Core/Text/IcuFormat.h"

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <vector>

namespace vesk::LocaleFormat {
namespace {

using namespace icu::number;

LocalizedNumberFormatter numbers(std::string_view locale) {
  return NumberFormatter::withLocale(IcuFormat::locale(locale)).roundingMode(UNUM_ROUND_HALFEVEN);
}

}  // namespace

std::string integer(std::int64_t value, std::string_view locale) {
  return IcuFormat::format(NumberFormatter::withLocale(IcuFormat::locale(locale)), static_cast<double>(value));
}

std::string decimal(double value, int minFraction, int maxFraction, std::string_view locale) {
  return IcuFormat::format(numbers(locale).precision(Precision::minMaxFraction(minFraction, maxFraction)), value);
}

std::string percent(double fraction, std::string_view locale) {
  return IcuFormat::format(
      numbers(locale).unit(icu::NoUnit::percent()).scale(Scale::powerOfTen(2)).precision(Precision::integer()),
      fraction);
}

std::string measure(double value, MeasureUnit unit, UnitWidth width, int fractionDigits, std::string_view locale) {
  const icu::MeasureUnit measureUnit =
      unit == MeasureUnit::celsius ? icu::MeasureUnit::getCelsius() : icu::MeasureUnit::getGigahertz();
  return IcuFormat::format(numbers(locale)
                               .unit(measureUnit)
                               .unitWidth(width == UnitWidth::narrow ? UNUM_UNIT_WIDTH_NARROW : UNUM_UNIT_WIDTH_SHORT)
                               .precision(Precision::fixedFraction(fractionDigits)),
                           value);
}

std::string relativeNarrow(Dates::Date date, Dates::Date now, std::string_view locale) {
  double seconds = std::chrono::duration<double>(date - now).count();
  double magnitude = std::fabs(seconds);
  UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
  double amount = magnitude;
  if (magnitude >= 86400) { unit = UDAT_RELATIVE_DAYS; amount = magnitude / 86400; }
  else if (magnitude >= 3600) { unit = UDAT_RELATIVE_HOURS; amount = magnitude / 3600; }
  else if (magnitude >= 60) { unit = UDAT_RELATIVE_MINUTES; amount = magnitude / 60; }
  amount = std::floor(amount);
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(IcuFormat::locale(locale), nullptr, UDAT_STYLE_NARROW,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  formatter.format(amount, seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, text, status);
  return U_FAILURE(status) ? std::string() : IcuFormat::utf8(text);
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
    if (digits > j && digits < format.size() && format[digits] == '$') {
      index = std::stoul(std::string(format.substr(j, digits - j))) - 1;
      positional = true;
      j = digits + 1;
    }
    std::size_t length = 0;
    for (std::string_view spec : {"@", "lld", "ld", "d"}) {
      if (format.substr(j, spec.size()) == spec) { length = spec.size(); break; }
    }
    if (length == 0) { out.push_back('%'); continue; }
    if (index < arguments.size()) out += arguments[index];
    if (!positional) ++next;
    i = j + length - 1;
  }
  return out;
}

}  // namespace vesk::LocaleFormat
