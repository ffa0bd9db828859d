#pragma once
#include <QColor>

#include <array>

#include "Core/System/MetricLevel.h"

// How the usage views colour the severity of a used fraction (levels: fractionLevel).
namespace vesk::UsageStyle {

// Text colour of a level: the primary foreground, orange or red.
enum class Tone { primary, secondary, tertiary, quaternary, orange, red };
Tone textTone(MetricLevel level);
// A concrete colour for a tone against the palette's foreground colour.
QColor color(Tone tone, const QColor& foreground);

// Bar fill of a level: the brand gradient (leading to trailing edge) or a plain colour.
struct BarFill {
  bool gradient = false;
  QColor color;  // when not a gradient
  bool operator==(const BarFill&) const = default;
};
BarFill barFill(MetricLevel level);

// The brand gradient's three stops, in order.
std::array<QColor, 3> brandGradient();

}  // namespace vesk::UsageStyle
