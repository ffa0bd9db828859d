#pragma once
#include <QColor>

class QPainter;
class QRect;

// The look every widget window shares.
namespace vesk::WidgetStyle {

// Space between the window's edge and its content.
inline constexpr int kPadding = 14;
inline constexpr int kCornerRadius = 18;

// The window's background: the palette's window colour under a faint fill of its text colour.
QColor background(const QColor& window, const QColor& foreground);

}  // namespace vesk::WidgetStyle
