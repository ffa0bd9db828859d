/*
 * Turns a usage level into colours for text and bars. Text takes two steps: textTone() picks a
 * tone without needing a palette, and color() resolves it against the widget's foreground.
 * barFill() answers in one step.
 */
#include "Shared/Style/UsageStyle.h"

#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::UsageStyle {

Tone textTone(MetricLevel level) {
  switch (level) {
    case MetricLevel::normal: return Tone::primary;
    case MetricLevel::warning: return Tone::orange;
    case MetricLevel::critical: return Tone::red;
  }
  return Tone::primary;
}

QColor color(Tone tone, const QColor& foreground) {
  switch (tone) {
    case Tone::primary: return emphasized(foreground, Emphasis::primary);
    case Tone::secondary: return emphasized(foreground, Emphasis::secondary);
    case Tone::tertiary: return emphasized(foreground, Emphasis::tertiary);
    case Tone::quaternary: return emphasized(foreground, Emphasis::quaternary);
    case Tone::orange: return SystemColors::orange();
    case Tone::red: return SystemColors::red();
  }
  // Reached only for a value outside the enum.
  return foreground;
}

BarFill barFill(MetricLevel level) {
  switch (level) {
    // The colour is left invalid here, so callers check `gradient` first and take the stops from
    // brandGradient().
    case MetricLevel::normal: return {true, QColor()};
    case MetricLevel::warning: return {false, SystemColors::orange()};
    case MetricLevel::critical: return {false, SystemColors::red()};
  }
  return {true, QColor()};
}

std::array<QColor, 3> brandGradient() { return {QColor(167, 139, 250), QColor(99, 102, 241), QColor(56, 189, 248)}; }

}  // namespace vesk::UsageStyle
