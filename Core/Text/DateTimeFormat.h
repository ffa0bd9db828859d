#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Dates.h"

namespace vesk {

// The dates of one ICU skeleton in one locale (see LocaleFormat::dateTime), with the pattern
// and the formatter made once: making them costs far more than formatting a date, which a list
// of hundreds of dated rows notices. One object per thread.
class DateTimeFormat {
 public:
  DateTimeFormat(std::string_view skeleton, std::string_view locale);
  ~DateTimeFormat();
  DateTimeFormat(DateTimeFormat&&) noexcept;
  DateTimeFormat& operator=(DateTimeFormat&&) noexcept;

  // The date in the local time zone; empty when ICU has no pattern for the skeleton.
  std::string operator()(Dates::Date date) const;

 private:
  struct Formatter;
  std::unique_ptr<Formatter> formatter_;
};

}  // namespace vesk
