/*
 * Draws a capsule track and a level-coloured fill over it. The widget only stores a fraction and
 * repaints through the static `paint`, which other views can call with their own painter.
 */
#include "Shared/Usage/UsageBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

UsageBar::UsageBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::setFraction(double fraction) {
  // An unchanged value schedules no repaint.
  if (fraction == fraction_) return;
  fraction_ = fraction;
  update();
}

double UsageBar::fillWidth(double available, double fraction) { return std::max(kMinimumFill, available * fraction); }

void UsageBar::paint(QPainter& painter, const QRectF& rect, double fraction, const QColor& foreground) {
  // The painter may be the caller's, so its pen, brush and hints are put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double radius = rect.height() / 2;
  painter.setBrush(UsageStyle::color(UsageStyle::Tone::quaternary, foreground));
  painter.drawRoundedRect(rect, radius, radius);
  // Limits the fill on both sides: on a 120-wide track, 0.01 gives 1.2 and is raised to 3, while
  // 1.5 gives 180 and is cut to 120.
  QRectF fill(rect.left(), rect.top(), std::min(rect.width(), fillWidth(rect.width(), fraction)), rect.height());
  auto style = UsageStyle::barFill(fractionLevel(fraction));
  if (style.gradient) {
    // Spans the whole track, not the fill, so a half-full bar shows only the left half of the
    // colours.
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    auto stops = UsageStyle::brandGradient();
    for (std::size_t i = 0; i < stops.size(); ++i) gradient.setColorAt(static_cast<double>(i) / (stops.size() - 1), stops[i]);
    painter.setBrush(gradient);
  } else {
    painter.setBrush(style.color);
  }
  painter.drawRoundedRect(fill, radius, radius);
  painter.restore();
}

void UsageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), fraction_, palette().color(QPalette::WindowText));
}

}  // namespace vesk
