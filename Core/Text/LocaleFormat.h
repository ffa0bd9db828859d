#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/Dates.h"

// Locale-aware number and date texts (ICU): every number the program shows in a locale is
// written here. Every function takes the locale's identifier in ICU ("de_DE") or BCP-47
// ("de-DE") form; tests build the locales they need explicitly. Pure and thread-safe.
namespace vesk::LocaleFormat {

std::string integer(std::int64_t value, std::string_view locale);
// A decimal number with `minFraction` to `maxFraction` fraction digits, ties to even.
std::string decimal(double value, int minFraction, int maxFraction, std::string_view locale);
// A fraction (1 = 100 %) as a whole percentage in the locale's pattern, ties to even ("42%").
std::string percent(double fraction, std::string_view locale);
// The same with `minFraction` to `maxFraction` fraction digits ("99.95%").
std::string percentWithFraction(double fraction, int minFraction, int maxFraction, std::string_view locale);

enum class MeasureUnit { celsius, gigahertz };
enum class UnitWidth { narrow, abbreviated };
// A measurement with exactly `fractionDigits` fraction digits (ties to even), always in `unit`,
// never converted to the locale's preferred unit ("54°C", "3.50 GHz").
std::string measure(double value, MeasureUnit unit, UnitWidth width, int fractionDigits, std::string_view locale);

// The time from `now` to `date` as a relative date, numeric, narrow units ("in 2h").
std::string relativeNarrow(Dates::Date date, Dates::Date now, std::string_view locale);
// The same in words, wide units, named where the locale has a name ("yesterday", "now",
// "5 minutes ago").
std::string relativeNamed(Dates::Date date, Dates::Date now, std::string_view locale);

// The date in the local time zone, in `locale`'s pattern for an ICU skeleton: "jm" is hour and
// minute with the locale's clock (an abbreviated day period where it uses 12 hours), "dMMMjm"
// adds the day and the abbreviated month.
// Many dates of one skeleton: DateTimeFormat, which makes the formatter once.
std::string dateTime(Dates::Date date, std::string_view skeleton, std::string_view locale);
// Whether two dates fall on the same calendar day in the local time zone.
bool isSameDay(Dates::Date a, Dates::Date b);
// A length of time in days, hours and minutes with abbreviated unit names, at most `maxUnits`
// units, zero units left out, whole numbers only ("1d 2h", "2d", "1m").
std::string duration(std::chrono::seconds length, int maxUnits, std::string_view locale);
// The largest non-zero unit of days, hours and minutes and the unit after it unless that is
// zero, wide unit names ("1 day, 2 hours", "1 day", "5 minutes"); under a minute is "0 minutes".
// Negative times count as zero.
std::string leadingUnitsWide(std::chrono::seconds length, std::string_view locale);
// An elapsed time in whole hours and minutes, narrow units, zero units left out ("1h 30m",
// "45m", "2h"); under a minute is "0m". Negative times count as zero.
std::string hoursMinutesNarrow(double seconds, std::string_view locale);

// A fraction (1 = 100 %) as a percentage with exactly `fractionDigits` fraction digits, ties to
// even ("99.4%").
std::string percent(double fraction, int fractionDigits, std::string_view locale);

// A number with exactly `fractionDigits` fraction digits the same in every locale: "." as the
// separator, no grouping, rounded as printf rounds ("1.5", "2000"). For texts that must not
// change with the locale.
std::string fixedDecimal(double value, int fractionDigits);

// The one of two localised forms the locale's plural rules (ICU) choose for `count`, its "%lld"
// filled with the count in the locale's digits: `one` where the rules say "one", else `other`
// ("1 selected item", "2 selected items", "0 selected items").
std::string plural(std::int64_t count, std::string_view one, std::string_view other, std::string_view locale);

// Fills a localised format: each "%@", "%lld" or "%d" takes the next value; "%1$@" style
// positions take the value they name; "%%" is a percent sign.
std::string fill(std::string_view format, std::initializer_list<std::string> values);

}  // namespace vesk::LocaleFormat
