/*
 * Draws a site's response times as a curve over a filled area, with a small value axis at the
 * left. Each repaint starts again from the stored points: paintEvent sizes the plot from the label
 * widths, place turns points into widget coordinates, and monotoneCurve joins them. The curve
 * builder needs its points in ascending x, which place provides by sorting. Both helpers are
 * static and depend on their arguments alone.
 */
#include "App/Websites/ResponseTimeChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"

namespace vesk {

ResponseTimeChart::ResponseTimeChart(std::vector<LatencyPoint> points, std::string locale, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), locale_(std::move(locale)) {
  setFixedHeight(kHeight);
  setMinimumWidth(200);
}

QString ResponseTimeChart::topLabel(double milliseconds, const std::string& locale) {
  return QString::fromStdString(LocaleFormat::integer(std::llround(milliseconds), locale));
}

// Scales time across the width and value up the height. In a 100 by 100 plot at the origin, 50 ms
// at 0 s, 200 ms at 30 s and 100 ms at 120 s land on (0, 75), (25, 0) and (100, 50).
std::vector<QPointF> ResponseTimeChart::place(const std::vector<LatencyPoint>& points, const QRectF& plot) {
  std::vector<QPointF> out;
  if (points.empty()) return out;
  auto [first, last] = std::minmax_element(points.begin(), points.end(),
                                           [](const LatencyPoint& a, const LatencyPoint& b) { return a.date < b.date; });
  double top = 0;
  for (const auto& point : points) {
    if (std::isfinite(point.milliseconds)) top = std::max(top, point.milliseconds);
  }
  // With no value above zero the division by top below would fail; 1 puts such points on the
  // baseline.
  if (top <= 0) top = 1;
  const double span = std::chrono::duration<double>(last->date - first->date).count();
  for (const auto& point : points) {
    const double offset = std::chrono::duration<double>(point.date - first->date).count();
    // A single point, or several with one date, has no time span to divide by and goes to the
    // middle.
    const double x = span > 0 ? plot.left() + plot.width() * offset / span : plot.center().x();
    // A NaN or infinite value keeps its place in time but is drawn at zero.
    const double value = std::isfinite(point.milliseconds) ? std::clamp(point.milliseconds, 0.0, top) : 0.0;
    out.emplace_back(x, plot.bottom() - plot.height() * value / top);
  }
  std::stable_sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
  return out;
}

QPainterPath ResponseTimeChart::monotoneCurve(const std::vector<QPointF>& points) {
  QPainterPath path;
  const std::size_t n = points.size();
  if (n == 0) return path;
  path.moveTo(points[0]);
  if (n == 1) return path;
  std::vector<double> slopes(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dx = points[i + 1].x() - points[i].x();
    // Points with equal x get slope 0 instead of a division by zero.
    slopes[i] = dx > 0 ? (points[i + 1].y() - points[i].y()) / dx : 0;
  }
  std::vector<double> tangents(n);
  tangents[0] = slopes[0];
  tangents[n - 1] = slopes[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // Where the slope changes sign or is zero the point is a peak, a dip or the edge of a flat
    // stretch, and a level tangent stops overshoot. Otherwise slopes 1 and 3 give 2.
    tangents[i] = slopes[i - 1] * slopes[i] <= 0 ? 0 : (slopes[i - 1] + slopes[i]) / 2;
  }
  // Fritsch–Carlson: keep each segment's tangents within three times its slope.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // A flat segment needs level tangents at both ends, and the ratios below could not divide by
    // its slope.
    if (slopes[i] == 0) {
      tangents[i] = tangents[i + 1] = 0;
      continue;
    }
    const double a = tangents[i] / slopes[i];
    const double b = tangents[i + 1] / slopes[i];
    // Ratios 3 and 4 have length 5, so they shrink to 1.8 and 2.4, whose length is 3.
    const double length = std::hypot(a, b);
    if (length > 3) {
      tangents[i] = 3 * a / length * slopes[i];
      tangents[i + 1] = 3 * b / length * slopes[i];
    }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double third = (points[i + 1].x() - points[i].x()) / 3;
    path.cubicTo(QPointF(points[i].x() + third, points[i].y() + tangents[i] * third),
                 QPointF(points[i + 1].x() - third, points[i + 1].y() - tangents[i + 1] * third), points[i + 1]);
  }
  return path;
}

void ResponseTimeChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor text = palette().color(QPalette::WindowText);
  const QFontMetricsF metrics(font());
  const QString unit = QString::fromStdString(localized("ms"));
  // An infinite value must not become the maximum, since topLabel rounds it to an integer.
  double top = 0;
  for (const auto& point : points_) {
    if (std::isfinite(point.milliseconds)) top = std::max(top, point.milliseconds);
  }
  const QString topLabel = ResponseTimeChart::topLabel(top, locale_);
  const double axisWidth = std::max(metrics.horizontalAdvance(topLabel), metrics.horizontalAdvance(unit)) + 6;
  const QRectF plot(axisWidth, metrics.height() + 2, width() - axisWidth - 2, height() - metrics.height() - 6);

  painter.setPen(emphasized(text, Emphasis::secondary));
  painter.drawText(QRectF(0, 0, axisWidth, metrics.height()), Qt::AlignLeft, unit);
  painter.drawText(QRectF(0, plot.top() - metrics.height() / 2, axisWidth - 4, metrics.height()), Qt::AlignRight, topLabel);
  painter.drawText(QRectF(0, plot.bottom() - metrics.height() / 2, axisWidth - 4, metrics.height()), Qt::AlignRight,
                   QStringLiteral("0"));
  painter.setPen(QPen(emphasized(text, Emphasis::quaternary), 1));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.topLeft(), plot.topRight());

  const auto placed = place(points_, plot);
  if (placed.empty()) return;
  const QPainterPath line = monotoneCurve(placed);
  // The fill uses a closed copy; the line stays open so its stroke does not run down the sides and
  // along the baseline.
  QPainterPath area = line;
  area.lineTo(placed.back().x(), plot.bottom());
  area.lineTo(placed.front().x(), plot.bottom());
  area.closeSubpath();
  QColor fill = SystemColors::blue();
  fill.setAlphaF(kFillOpacity);
  painter.fillPath(area, fill);
  painter.setPen(QPen(SystemColors::blue(), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
}

}  // namespace vesk
