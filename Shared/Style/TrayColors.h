#pragma once
#include <QColor>

// The tray items' own colours beside the named ones (SystemColors): the plate under a value at
// a normal level, which stays dark on light and dark panels alike.
namespace vesk::TrayColors {

QColor plate();
QColor plateEdge();

}  // namespace vesk::TrayColors
