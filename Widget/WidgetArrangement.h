#pragma once
#include <QRect>
#include <QSize>

#include <vector>

namespace vesk {

// Where a new widget window goes on the desktop.
namespace WidgetArrangement {

// Space kept between widgets and from the work area's edges.
inline constexpr int kGap = 16;

// The top-left corner of the first place for a window of `size` that lies inside `workArea`
// and keeps kGap clear of every rectangle in `taken`, looking down the work area's columns
// from its top-left corner (widgets gather at the left, under each other). When nothing is
// free, the place inside the work area that overlaps the taken ones least.
QPoint freePlace(const QRect& workArea, const std::vector<QRect>& taken, QSize size);

}  // namespace WidgetArrangement
}  // namespace vesk
