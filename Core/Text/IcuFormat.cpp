/*
 * Converts locale identifiers, numbers and strings between the application and ICU, with a
 * fallback in place of an error.
 */
#include "Core/Text/IcuFormat.h"

#include <cstdio>

namespace vesk::IcuFormat {

icu::Locale locale(std::string_view identifier) {
  std::string id(identifier);
  // A hyphen marks a language tag; if ICU cannot parse it, the plain constructor below takes the
  // identifier.
  if (id.find('-') != std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale tagged = icu::Locale::forLanguageTag(id, status);
    if (U_SUCCESS(status)) return tagged;
  }
  return icu::Locale(id.c_str());
}

std::string format(const icu::number::LocalizedNumberFormatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) {
    char buffer[64];
    // The fallback rounds to a whole number, so 2.7 gives "3".
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  return utf8(text);
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace vesk::IcuFormat
