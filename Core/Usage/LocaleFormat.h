#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/Dates.h"

// Locale-aware number and date texts (ICU). Every function takes the locale's identifier
// ("en", "de_DE", "ar_EG"); tests build the locales they need explicitly.
namespace vesk::LocaleFormat {

// The process's current locale for formatted values: LC_ALL, LC_NUMERIC, then LANG, as an
// ICU identifier; "C"/"POSIX" or nothing set means "en_US_POSIX".
std::string processLocale();

std::string integer(std::int64_t value, const std::string& locale);
// A decimal number with `minFraction` to `maxFraction` fraction digits.
std::string decimal(double value, int minFraction, int maxFraction, const std::string& locale);
// The time from `now` to `date` as a relative date, numeric, narrow units ("in 2h").
std::string relativeNarrow(Dates::Date date, Dates::Date now, const std::string& locale);

// Fills a localised format: each "%@", "%lld" or "%d" takes the next value; "%1$@" style
// positions take the value they name; "%%" is a percent sign.
std::string fill(std::string_view format, std::initializer_list<std::string> values);

}  // namespace vesk::LocaleFormat
