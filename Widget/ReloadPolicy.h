#pragma once
#include "Platform/Dates.h"

namespace vesk {

// When the host asks a widget for its next timeline: after the last entry, or at a date.
struct ReloadPolicy {
  enum class Kind { atEnd, after };
  Kind kind = Kind::atEnd;
  Dates::Date date;  // for `after`

  static ReloadPolicy atEnd() { return {}; }
  static ReloadPolicy after(Dates::Date date) { return {Kind::after, date}; }
  bool operator==(const ReloadPolicy&) const = default;
};

}  // namespace vesk
