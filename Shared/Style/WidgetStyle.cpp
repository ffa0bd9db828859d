#include "Shared/Style/WidgetStyle.h"

#include "Shared/Style/Emphasis.h"

namespace vesk::WidgetStyle {

QColor background(const QColor& window, const QColor& foreground) {
  // A tertiary fill over the window colour, flattened so the window needs no transparency.
  const QColor fill = emphasized(foreground, Emphasis::quaternary);
  const double a = fill.alphaF() * 0.6;
  return QColor::fromRgbF(static_cast<float>(window.redF() * (1 - a) + fill.redF() * a),
                          static_cast<float>(window.greenF() * (1 - a) + fill.greenF() * a),
                          static_cast<float>(window.blueF() * (1 - a) + fill.blueF() * a));
}

}  // namespace vesk::WidgetStyle
