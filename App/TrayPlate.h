#pragma once
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include "Core/System/MetricLevel.h"

class QPainter;

namespace vesk::TrayPlate {

// The panel's colour is unknown to the app, so tray values sit on a plate of their own rather
// than on the panel: dark grey with a light rim at the normal level (the rim outlines it on dark
// panels, the plate on light ones), orange with black digits at the warning level, red with
// white digits at the critical level.
struct Colors {
  QColor fill, edge, text;
};
Colors colors(MetricLevel level);

// The bold system font at the largest pixel size at which `widest` fits `width` and whose
// digits fit `height`.
QFont fittedFont(const QString& widest, double width, double height);

// `text` centred on `centre` in the painter's font, its digits (cap height) centred vertically.
void drawCentred(QPainter& painter, const QString& text, QPointF centre);

// `text` in the bold system font with its digits exactly `digitHeight` pixels tall, narrowed
// where it would be wider than `box`, centred in `box` with its baseline on a whole pixel, in
// the painter's pen colour. A tray slot is small: the digits' height, not the font's own
// width, is what makes them readable.
void drawDigits(QPainter& painter, const QString& text, const QRectF& box, int digitHeight);

}  // namespace vesk::TrayPlate
