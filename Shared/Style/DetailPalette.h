/*
 * Gives the quantities in the detail views their colours by forwarding to SystemColors. Blue, red
 * and gray each stand for several quantities, so a colour identifies one only within its own
 * group.
 */
#pragma once
#include <QColor>

#include "Core/System/MetricLevel.h"
#include "Shared/Style/SystemColors.h"

// The fixed colours of the detail views.
namespace vesk::DetailPalette {
inline QColor user() { return SystemColors::blue(); }
inline QColor system() { return SystemColors::red(); }
inline QColor idle() { return SystemColors::gray(); }
inline QColor download() { return SystemColors::blue(); }
inline QColor upload() { return SystemColors::red(); }
inline QColor appMemory() { return SystemColors::blue(); }
inline QColor wiredMemory() { return SystemColors::orange(); }
inline QColor compressedMemory() { return SystemColors::red(); }
inline QColor freeMemory() { return SystemColors::gray(); }
// A load drawn by its level: blue, orange, red.
inline QColor forLevel(MetricLevel level) {
  switch (level) {
    case MetricLevel::warning: return SystemColors::orange();
    case MetricLevel::critical: return SystemColors::red();
    case MetricLevel::normal: break;
  }
  // Normal breaks out to this line, which also catches a value outside the enum, so every path
  // returns a colour.
  return SystemColors::blue();
}
}  // namespace vesk::DetailPalette
