/*
 * Builds a date pattern and formatter once and reuses them for each date. Construction never
 * reports an ICU error: it leaves the inner format null, and formatting then returns an empty
 * text.
 */
#include "Core/Text/DateTimeFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include "Core/Text/IcuFormat.h"

namespace vesk {

struct DateTimeFormat::Formatter {
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DateTimeFormat::DateTimeFormat(std::string_view skeleton, std::string_view locale)
    : formatter_(std::make_unique<Formatter>()) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale = IcuFormat::locale(locale);
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status)) return;
  // The generator orders and punctuates the skeleton's fields as the locale does; the skeleton
  // itself is not a usable pattern.
  const icu::UnicodeString pattern = generator->getBestPattern(
      icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))), status);
  if (U_FAILURE(status)) return;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
  if (U_SUCCESS(status)) formatter_->format = std::move(format);
}

// Defaulted here and not in the header, because unique_ptr can destroy Formatter only where that
// type is complete.
DateTimeFormat::~DateTimeFormat() = default;
DateTimeFormat::DateTimeFormat(DateTimeFormat&&) noexcept = default;
DateTimeFormat& DateTimeFormat::operator=(DateTimeFormat&&) noexcept = default;

std::string DateTimeFormat::operator()(Dates::Date date) const {
  // The first test covers a moved-from object, the second a failed construction.
  if (!formatter_ || !formatter_->format) return {};
  icu::UnicodeString text;
  formatter_->format->format(std::chrono::duration<double, std::milli>(date.time_since_epoch()).count(), text);
  return IcuFormat::utf8(text);
}

}  // namespace vesk
