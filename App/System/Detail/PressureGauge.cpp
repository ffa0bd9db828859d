/*
 * Paints a fixed-size gauge from two values that set() takes together: the fraction turns the
 * needle, the level picks the caption. Neither is derived from the other, so the caption does not
 * follow from the band under the needle. paintEvent takes its shapes from GaugeArc and GaugeNeedle
 * and clamps the stored fraction on each paint, so fraction() still returns the value as it was
 * given.
 */
#include "App/System/Detail/PressureGauge.h"

#include <QPainter>
#include <cmath>

#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/Ring.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {
// Also leaves room for the round caps of the outer bands, which reach 3 below the dial's bottom
// edge.
constexpr int kSpacing = 4;
}

PressureGauge::PressureGauge(QWidget* parent) : QWidget(parent) {
  setFont(DetailStyle::withWeight(DetailStyle::caption(), QFont::DemiBold));
  // The height includes one line of the caption font, so the font has to be set first.
  setFixedSize(kDialWidth, kDialHeight + kSpacing + QFontMetrics(font()).height());
}

double PressureGauge::needleFraction(double fraction) {
  if (std::isnan(fraction) || fraction <= 0) return 0;
  return fraction >= 1 ? 1 : fraction;
}

QString PressureGauge::levelText(MemoryPressureLevel level) {
  switch (level) {
    case MemoryPressureLevel::normal: return QString::fromStdString(localized("Normal"));
    case MemoryPressureLevel::warning: return QString::fromStdString(localized("Warning"));
    case MemoryPressureLevel::critical: return QString::fromStdString(localized("Critical"));
  }
  // Reached only by a value outside the enumerators; the caption is then empty.
  return {};
}

void PressureGauge::set(double fraction, MemoryPressureLevel level) {
  fraction_ = fraction;
  level_ = level;
  setAccessibleName(levelText(level_));
  update();
}

void PressureGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF dial(0, 0, kDialWidth, kDialHeight);
  auto stroke = [&](const QPainterPath& path, const QColor& color, double width) {
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  };
  stroke(GaugeArc::path(dial, 0, 0.32), SystemColors::green(), 6);
  stroke(GaugeArc::path(dial, 0.36, 0.64), SystemColors::yellow(), 6);
  stroke(GaugeArc::path(dial, 0.68, 1.0), SystemColors::red(), 6);
  QPainterPath needle;
  // In the 72 × 40 dial the radius is 32 and the needle 0.72 × 32 = 23.04 long, so it ends short
  // of the bands.
  const QLineF line = GaugeNeedle::line(dial, needleFraction(fraction_));
  needle.moveTo(line.p1());
  needle.lineTo(line.p2());
  stroke(needle, SystemColors::blue(), 3);
  painter.setPen(DetailStyle::primary(palette()));
  painter.drawText(QRectF(0, kDialHeight + kSpacing, width(), height() - kDialHeight - kSpacing),
                   Qt::AlignHCenter | Qt::AlignTop, levelText(level_));
}

}  // namespace vesk
