/*
 * Supplies the colours and text drawing for values shown on a plate. Text is placed by its cap
 * height rather than the font's line height, because digits have no descenders and would otherwise
 * sit too high. One path picks a font that fits and draws with it; the other scales glyph outlines
 * to a given height.
 */
#include "App/TrayPlate.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "Shared/Style/SystemColors.h"

namespace vesk::TrayPlate {

Colors colors(MetricLevel level) {
  switch (level) {
    case MetricLevel::warning: return {SystemColors::orange(), SystemColors::orange().darker(160), QColor(Qt::black)};
    case MetricLevel::critical: return {SystemColors::red(), SystemColors::red().darker(160), QColor(Qt::white)};
    case MetricLevel::normal: break;
  }
  return {QColor(0x26, 0x26, 0x26), QColor(0xA0, 0xA0, 0xA0), QColor(Qt::white)};
}

QFont fittedFont(const QString& widest, double width, double height) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setBold(true);
  // A height of 10 tries 14 pixels first and then each smaller size down to 6.
  for (int pixels = static_cast<int>(std::floor(height * 1.4)); pixels > 5; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(widest) <= width && metrics.capHeight() <= height) return font;
  }
  // Nothing fitted, so 6 pixels is the floor and the text may exceed the given space.
  font.setPixelSize(6);
  return font;
}

void drawCentred(QPainter& painter, const QString& text, QPointF centre) {
  const QFontMetricsF metrics(painter.font());
  // drawText takes the baseline and y grows downwards, so half the cap height is added.
  painter.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2, centre.y() + metrics.capHeight() / 2),
                   text);
}

void drawDigits(QPainter& painter, const QString& text, const QRectF& box, int digitHeight) {
  // Outlines from a large size scale exactly to any height.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setBold(true);
  font.setStretch(QFont::SemiCondensed);
  font.setPixelSize(200);
  QPainterPath outline;
  outline.addText(0, 0, font, text);
  const double scale = digitHeight / QFontMetricsF(font).capHeight();
  const QRectF ink = outline.boundingRect();
  // Text without ink, such as a blank, has nothing to draw and would make the width division below
  // meaningless.
  if (ink.isEmpty()) return;
  // Only the width gives way: ink 100 wide at scale 0.1 needs 10 pixels, so a box of 8 lowers the
  // width scale to 0.08 and leaves the height alone.
  const double widthScale = std::min(scale, box.width() / ink.width());
  const double baseline = std::round(box.center().y() + digitHeight / 2.0);
  QTransform place;
  place.translate(box.center().x() - ink.center().x() * widthScale, baseline);
  place.scale(widthScale, scale);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen's colour has to be read before the pen is switched off.
  painter.setBrush(painter.pen().color());
  painter.setPen(Qt::NoPen);
  painter.drawPath(place.map(outline));
  painter.restore();
}

}  // namespace vesk::TrayPlate
