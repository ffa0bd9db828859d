#include "App/TrayPlate.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "Shared/Style/SystemColors.h"
#include "Shared/Style/TrayColors.h"

namespace vesk::TrayPlate {

Colors colors(MetricLevel level) {
  switch (level) {
    case MetricLevel::warning: return {SystemColors::orange(), SystemColors::orange().darker(160), QColor(Qt::black)};
    case MetricLevel::critical: return {SystemColors::red(), SystemColors::red().darker(160), QColor(Qt::white)};
    case MetricLevel::normal: break;
  }
  return {TrayColors::plate(), TrayColors::plateEdge(), QColor(Qt::white)};
}

QFont fittedFont(const QString& widest, double width, double height) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setBold(true);
  for (int pixels = static_cast<int>(std::floor(height * 1.4)); pixels > 5; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(widest) <= width && metrics.capHeight() <= height) return font;
  }
  font.setPixelSize(6);
  return font;
}

void drawCentred(QPainter& painter, const QString& text, QPointF centre) {
  const QFontMetricsF metrics(painter.font());
  painter.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2, centre.y() + metrics.capHeight() / 2),
                   text);
}

}  // namespace vesk::TrayPlate
