#pragma once
#include <QColor>
#include <cmath>

namespace vesk {

// One coloured share of a ring or a stacked bar.
struct RingSegment {
  double fraction = 0;  // share of the whole; drawn clamped to 0…1
  QColor color;
  bool operator==(const RingSegment&) const = default;
};

// A share as it is drawn: clamped to 0…1; a value that is not a number draws nothing.
inline double drawnFraction(double fraction) {
  if (std::isnan(fraction) || fraction <= 0) return 0;
  return fraction >= 1 ? 1 : fraction;
}

}  // namespace vesk
