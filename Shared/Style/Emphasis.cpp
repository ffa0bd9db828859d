/*
 * Derives the faded text styles by setting a fixed alpha on the foreground colour.
 */
#include "Shared/Style/Emphasis.h"

namespace vesk {

QColor emphasized(const QColor& foreground, Emphasis emphasis) {
  double alpha = 1;
  switch (emphasis) {
    case Emphasis::primary: return foreground;
    case Emphasis::secondary: alpha = 0.55; break;
    case Emphasis::tertiary: alpha = 0.33; break;
    case Emphasis::quaternary: alpha = 0.14; break;
  }
  QColor color = foreground;
  // Replaces the foreground's own alpha instead of scaling it; only primary keeps it.
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace vesk
