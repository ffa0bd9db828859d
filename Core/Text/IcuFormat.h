#pragma once
#include <string>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

// The bridge between our UTF-8 strings and locale identifiers and ICU, for the Core/Text
// formatters; other code formats through LocaleFormat.
namespace vesk::IcuFormat {

// An ICU locale from an ICU ("de_DE") or BCP-47 ("de-DE") identifier; unknown ones fall back
// to ICU's root behaviour rather than failing.
icu::Locale locale(std::string_view identifier);

// Formats with a configured formatter; an ICU error yields the plain C-locale digits.
std::string format(const icu::number::LocalizedNumberFormatter& formatter, double value);

std::string utf8(const icu::UnicodeString& text);

}  // namespace vesk::IcuFormat
