#pragma once
#include "Platform/Dates.h"

namespace vesk {

// One response-time measurement of a site.
struct LatencyPoint {
  Dates::Date date;
  double milliseconds = 0;

  bool operator==(const LatencyPoint&) const = default;
};

}  // namespace vesk
