#pragma once
#include <QColor>

#include "Core/System/SystemMetric.h"

namespace vesk::TrayColors {

// The panel's colour is unknown to the app; tray texts are drawn light (most panels are dark)
// and the main item adds a thin dark halo for light ones.
inline QColor label() { return QColor(0xF2, 0xF2, 0xF2); }
inline QColor orange() { return QColor(0xFF, 0x95, 0x00); }
inline QColor red() { return QColor(0xFF, 0x3B, 0x30); }

inline QColor forLevel(MetricLevel level) {
  switch (level) {
    case MetricLevel::warning: return orange();
    case MetricLevel::critical: return red();
    case MetricLevel::normal: break;
  }
  return label();
}

}  // namespace vesk::TrayColors
