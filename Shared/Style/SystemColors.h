#pragma once
#include <QColor>

// The standard named colours every view draws with (the app's popovers, details and tray, the
// widget host), defined once.
namespace vesk::SystemColors {
QColor blue();
QColor red();
QColor orange();
QColor yellow();
QColor green();
QColor gray();
QColor indigo();
QColor teal();
}  // namespace vesk::SystemColors
