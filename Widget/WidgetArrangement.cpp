#include "Widget/WidgetArrangement.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vesk::WidgetArrangement {
namespace {

long long overlap(const QRect& place, const std::vector<QRect>& taken) {
  long long area = 0;
  for (const QRect& other : taken) {
    const QRect common = place.intersected(other.adjusted(-kGap, -kGap, kGap, kGap));
    if (!common.isEmpty()) area += static_cast<long long>(common.width()) * common.height();
  }
  return area;
}

}  // namespace

QPoint freePlace(const QRect& workArea, const std::vector<QRect>& taken, QSize size) {
  // A free place, if there is one, starts at the work area's edge or just past a taken one.
  const QRect inner = workArea.adjusted(kGap, kGap, -kGap, -kGap);
  // …or, when nothing is free, against the work area's far edges.
  std::vector<int> xs{inner.left(), inner.right() + 1 - size.width()}, ys{inner.top(), inner.bottom() + 1 - size.height()};
  for (const QRect& other : taken) {
    xs.push_back(other.right() + 1 + kGap);
    ys.push_back(other.bottom() + 1 + kGap);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  std::optional<QPoint> best;
  long long bestOverlap = std::numeric_limits<long long>::max();
  for (int x : xs) {
    for (int y : ys) {
      const QRect place(QPoint(x, y), size);
      if (!inner.contains(place)) continue;
      const long long covered = overlap(place, taken);
      if (covered == 0) return place.topLeft();
      if (covered < bestOverlap) best = place.topLeft(), bestOverlap = covered;
    }
  }
  if (best) return *best;
  // Larger than the work area: its top-left corner, so the widget's top (and its menu) shows.
  return inner.topLeft();
}

}  // namespace vesk::WidgetArrangement
