/*
 * Maps a used fraction to a level, and a level to a text tone or a bar fill. Tones become concrete
 * colours only in `color`, which needs the caller's foreground. The returns after the switches
 * serve values outside the enumerators.
 */
#include "Shared/Usage/UsageStyle.h"

namespace vesk::UsageStyle {
namespace {
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);
}  // namespace

// Lower bounds are inclusive: 0.69 is normal, 0.7 is already warning and 0.9 critical.
MetricLevel level(double fraction) {
  if (fraction < 0.7) return MetricLevel::normal;
  if (fraction < 0.9) return MetricLevel::warning;
  return MetricLevel::critical;
}

Tone textTone(MetricLevel level) {
  switch (level) {
    case MetricLevel::normal: return Tone::primary;
    case MetricLevel::warning: return Tone::orange;
    case MetricLevel::critical: return Tone::red;
  }
  return Tone::primary;
}

QColor color(Tone tone, const QColor& foreground) {
  auto faded = [&](double alpha) {
    QColor c = foreground;
    // Replaces the foreground's own alpha rather than multiplying it.
    c.setAlphaF(static_cast<float>(alpha));
    return c;
  };
  switch (tone) {
    case Tone::primary: return foreground;
    case Tone::secondary: return faded(0.55);
    case Tone::tertiary: return faded(0.3);
    case Tone::quaternary: return faded(0.12);
    case Tone::orange: return kOrange;
    case Tone::red: return kRed;
  }
  return foreground;
}

BarFill barFill(MetricLevel level) {
  switch (level) {
    // The colour is invalid here, so callers must check `gradient` before using it.
    case MetricLevel::normal: return {true, QColor()};
    case MetricLevel::warning: return {false, kOrange};
    case MetricLevel::critical: return {false, kRed};
  }
  return {true, QColor()};
}

std::array<QColor, 3> brandGradient() { return {QColor(167, 139, 250), QColor(99, 102, 241), QColor(56, 189, 248)}; }

}  // namespace vesk::UsageStyle
