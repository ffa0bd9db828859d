#pragma once
#include <compare>
#include <cstdint>

#include "Platform/Dates.h"

namespace vesk {

// A file time as the kernel reports it: seconds and nanoseconds since 1970.
struct CleanupTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  friend bool operator==(const CleanupTime&, const CleanupTime&) = default;
  friend auto operator<=>(const CleanupTime&, const CleanupTime&) = default;

  Dates::Date date() const {
    return Dates::Date(std::chrono::duration_cast<Dates::Date::duration>(std::chrono::seconds(seconds) +
                                                                         std::chrono::nanoseconds(nanoseconds)));
  }
};

}  // namespace vesk
