/*
 * Draws available disk space over time as dots on a grid with rounded steps. paintEvent() first
 * gets the scale from axis(), because the width of the tick labels decides where the plot begins.
 * place() then maps the points into that plot with the same scale, so dots and grid lines agree.
 */
#include "App/DiskHistory/DiskGrowthChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Core/Text/LocaleFormat.h"
#include "Platform/Dates.h"
#include "Platform/StringTable.h"
#include "Shared/Style/DetailStyle.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"

namespace vesk {

DiskGrowthChart::DiskGrowthChart(std::vector<DiskGrowthScreen::ChartPoint> points, double start, double end,
                                 std::string locale, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), start_(start), end_(end), locale_(std::move(locale)) {
  setFixedHeight(kHeight);
  setMinimumWidth(200);
  setAccessibleName(QString::fromStdString(localized("Available disk space history")));
}

// Picks a step of 1, 2, 5 or 10 times a power of ten, at least a third of the span. For values
// from 112 to 187 the third is 25, scaled to 2.5, so the step is 50 and the ticks are 100, 150 and
// 200.
DiskGrowthChart::Axis DiskGrowthChart::axis(const std::vector<DiskGrowthScreen::ChartPoint>& points) {
  double low = INFINITY, high = -INFINITY;
  for (const auto& point : points) {
    if (!std::isfinite(point.gigabytes)) continue;
    low = std::min(low, point.gigabytes);
    high = std::max(high, point.gigabytes);
  }
  // With no finite value low is still above high; the scale then starts from zero and ends with
  // the ticks 0 and 1.
  if (low > high) low = high = 0;
  const double span = high - low;
  double step = 1;
  if (span > 0) {
    const double rough = span / 3;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double scaled = rough / power;
    step = (scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10) * power;
  }
  Axis axis;
  axis.low = std::floor(low / step) * step;
  axis.high = std::ceil(high / step) * step;
  // Equal ends would give a zero range, so a step is added on both sides: 50 alone gives 49 to 51.
  if (axis.high == axis.low) {
    axis.low -= step;
    axis.high += step;
  }
  // Disk space can't be negative, so the widening must not push the scale below zero.
  axis.low = std::max(0.0, axis.low);
  // Half a step of slack keeps the top tick when repeated addition rounds slightly past axis.high.
  for (double tick = axis.low; tick <= axis.high + step / 2; tick += step) axis.ticks.push_back(tick);
  return axis;
}

std::vector<QPointF> DiskGrowthChart::place(const std::vector<DiskGrowthScreen::ChartPoint>& points, double start,
                                            double end, const Axis& axis, const QRectF& plot) {
  std::vector<QPointF> placed;
  const double period = end - start;
  const double range = axis.high - axis.low;
  for (const auto& point : points) {
    // Dates outside the period stick to the plot's edges, and a period without length puts the
    // points at the right edge.
    const double across = period > 0 ? std::clamp((point.date - start) / period, 0.0, 1.0) : 1.0;
    const double up = range > 0 && std::isfinite(point.gigabytes)
                          ? std::clamp((point.gigabytes - axis.low) / range, 0.0, 1.0)
                          : 0.0;
    placed.emplace_back(plot.left() + plot.width() * across, plot.bottom() - plot.height() * up);
  }
  return placed;
}

QString DiskGrowthChart::tickLabel(double value, const Axis& axis, std::string_view locale) {
  const double step = axis.ticks.size() > 1 ? axis.ticks[1] - axis.ticks[0] : 1;
  // A step of 0.5 needs one decimal and 0.05 two; the small subtraction keeps a slightly rounded
  // 0.1 from counting as two.
  const int stepDigits = step > 0 && step < 1 ? static_cast<int>(std::ceil(-std::log10(step) - 1e-9)) : 0;
  return QString::fromStdString(LocaleFormat::decimal(value, stepDigits, std::max(stepDigits, value < 10 ? 1 : 0), locale));
}

void DiskGrowthChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor text = palette().color(QPalette::WindowText);
  const QColor secondary = emphasized(text, Emphasis::secondary);
  const QFont caption = DetailStyle::caption();
  painter.setFont(caption);
  const QFontMetricsF metrics(caption);
  const Axis scale = axis(points_);
  const auto tickText = [this, &scale](double value) { return tickLabel(value, scale, locale_); };
  double labelWidth = 0;
  for (double tick : scale.ticks) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickText(tick)));
  // The axis title runs upwards beside the tick labels.
  const double titleWidth = metrics.height() + 4;
  const double axisWidth = titleWidth + labelWidth + 6;
  // Half a line above leaves room for the top label, which is centred on its grid line; the space
  // below holds the dates.
  const QRectF plot(axisWidth, metrics.height() / 2 + 2, width() - axisWidth - 6,
                    height() - metrics.height() * 1.5 - 8);

  painter.setPen(secondary);
  painter.save();
  // After the turn x runs up the widget, so the title's rectangle is as wide as the plot is high;
  // restore() undoes this for the grid.
  painter.translate(0, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height()), Qt::AlignCenter,
                   QString::fromStdString(localized("Available GB")));
  painter.restore();
  const double range = scale.high - scale.low;
  for (double tick : scale.ticks) {
    const double y = plot.bottom() - plot.height() * (range > 0 ? (tick - scale.low) / range : 0);
    painter.setPen(QPen(emphasized(text, Emphasis::quaternary), 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(secondary);
    painter.drawText(QRectF(titleWidth, y - metrics.height() / 2, labelWidth, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, tickText(tick));
  }
  const QRectF dates(plot.left(), plot.bottom() + 4, plot.width(), metrics.height());
  painter.drawText(dates, Qt::AlignLeft,
                   QString::fromStdString(LocaleFormat::dateTime(Dates::fromSecondsSince2001(start_), "MMMd", locale_)));
  painter.drawText(dates, Qt::AlignRight,
                   QString::fromStdString(LocaleFormat::dateTime(Dates::fromSecondsSince2001(end_), "MMMd", locale_)));

  painter.setPen(Qt::NoPen);
  painter.setBrush(SystemColors::blue());
  for (const QPointF& point : place(points_, start_, end_, scale, plot)) {
    painter.drawEllipse(point, kDotRadius, kDotRadius);
  }
}

}  // namespace vesk
