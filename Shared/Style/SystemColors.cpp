/*
 * Returns each named colour as fixed, opaque RGB values, so none of them follows the palette or a
 * light or dark theme.
 */
#include "Shared/Style/SystemColors.h"

namespace vesk::SystemColors {
QColor blue() { return QColor(0x00, 0x7a, 0xff); }
QColor red() { return QColor(0xff, 0x3b, 0x30); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }
QColor yellow() { return QColor(0xff, 0xcc, 0x00); }
QColor green() { return QColor(0x34, 0xc7, 0x59); }
QColor gray() { return QColor(0x8e, 0x8e, 0x93); }
QColor indigo() { return QColor(0x58, 0x56, 0xd6); }
QColor teal() { return QColor(0x30, 0xb0, 0xc7); }
}  // namespace vesk::SystemColors
