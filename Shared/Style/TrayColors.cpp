/*
 * Returns two fixed, opaque grays that ignore the palette.
 */
#include "Shared/Style/TrayColors.h"

namespace vesk::TrayColors {

QColor plate() { return QColor(0x26, 0x26, 0x26); }
QColor plateEdge() { return QColor(0xA0, 0xA0, 0xA0); }

}  // namespace vesk::TrayColors
