#pragma once
#include <QPoint>
#include <QRect>
#include <optional>

namespace vesk {

// What the display tells about the panels the tray items sit in.
namespace DesktopPanels {

// The top-level window of any client (a panel, when the point is on a tray item) under the
// point, in global coordinates; none off X11 or where the root window shows.
std::optional<QRect> windowAt(const QPoint& point);

}  // namespace DesktopPanels
}  // namespace vesk
