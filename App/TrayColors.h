#pragma once
#include <QColor>
#include <QImage>

#include "Core/System/MetricLevel.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::TrayColors {

// The panel's colour is unknown to the app; tray texts are drawn light (most panels are dark)
// with a thin dark halo that keeps them readable on light panels.
inline QColor label() { return QColor(0xF2, 0xF2, 0xF2); }
inline QColor orange() { return SystemColors::orange(); }
inline QColor red() { return SystemColors::red(); }

inline QColor forLevel(MetricLevel level) {
  switch (level) {
    case MetricLevel::warning: return orange();
    case MetricLevel::critical: return red();
    case MetricLevel::normal: break;
  }
  return label();
}

// The image over a dark outline about half a point wide that follows everything drawn in it.
QImage withHalo(const QImage& image);

}  // namespace vesk::TrayColors
