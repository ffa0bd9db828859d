/*
 * Shows one rate as text beside a colour mark and asks for a repaint only when the number changes.
 */
#include "App/System/Detail/RateLegend.h"

#include <QPainter>
#include <QPainterPath>

#include "Shared/Style/DetailStyle.h"
#include "Core/System/MetricFormat.h"

namespace vesk {
namespace {
constexpr int kTextWidth = 66;
}

RateLegend::RateLegend(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
  setFont(DetailStyle::monospacedDigits(DetailStyle::callout()));
  // Needs the font set above, because sizeHint() measures it; the width is 10 + 6 + 66 = 82.
  setFixedSize(sizeHint());
}

void RateLegend::setValue(double bytesPerSecond) {
  // The field starts at 0, so a first call with 0 does nothing; NaN never equals itself and
  // repaints on each call.
  if (bytesPerSecond == value_) return;
  value_ = bytesPerSecond;
  update();
}

QString RateLegend::text() const { return QString::fromStdString(MetricFormat::compactRate(value_)); }

QSize RateLegend::sizeHint() const { return {10 + 6 + kTextWidth, std::max(10, QFontMetrics(font()).height())}; }

void RateLegend::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  // Centred vertically: a height of 17 puts the top at 3.5.
  square.addRoundedRect(QRectF(0, (height() - 10) / 2.0, 10, 10), 2.5, 2.5);
  painter.fillPath(square, color_);
  painter.setPen(DetailStyle::primary(palette()));
  painter.drawText(QRect(16, 0, kTextWidth, height()), Qt::AlignRight | Qt::AlignVCenter, text());
}

}  // namespace vesk
