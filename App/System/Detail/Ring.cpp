/*
 * Draws a segmented ring and supplies the arc and needle geometry of the pressure gauge. In Ring,
 * set() stores segments and text, and paintEvent turns the segments into arcs, by way of offsets()
 * and arcs(), on each paint. The fitted centre text costs more, so it is kept in centre_, filled
 * by the first paint that finds it empty and dropped when the text, font or style changes. The
 * gauge functions hold no state and work in the coordinates of the rectangle they are given.
 */
#include "App/System/Detail/Ring.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Shared/Style/DetailStyle.h"

namespace vesk {

Ring::Ring(std::vector<RingSegment> segments, QString text, int diameter, int lineWidth, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), text_(std::move(text)), diameter_(diameter),
      lineWidth_(lineWidth) {
  // The strokes are centred on the circle, so half a line reaches past the diameter.
  setFixedSize(diameter + lineWidth, diameter + lineWidth);
  // Reads the member, since the parameter `text` has been moved from.
  setAccessibleName(text_);
}

std::vector<double> Ring::offsets(const std::vector<RingSegment>& segments) {
  std::vector<double> result;
  result.reserve(segments.size());
  double sum = 0;
  for (const auto& segment : segments) {
    result.push_back(sum);
    sum += drawnFraction(segment.fraction);
  }
  return result;
}

// Fractions 0.5, 0.7 and 0.2 start at 0, 0.5 and 1.2: the first gives 0 to 0.5, the second is cut
// to 0.5 to 1, the third is dropped. Empty segments are dropped too, so the result can be shorter
// than the input and its indexes need not match.
std::vector<Ring::Arc> Ring::arcs(const std::vector<RingSegment>& segments) {
  std::vector<Arc> result;
  const auto starts = offsets(segments);
  for (size_t i = 0; i < segments.size(); ++i) {
    const double start = starts[i];
    const double end = std::min(start + drawnFraction(segments[i].fraction), 1.0);
    if (start >= 1 || end <= start) continue;
    result.push_back({start, end, segments[i].color});
  }
  return result;
}

// With diameter 60 the sizes tried run from 12 down to 7.5 in steps of 0.5, each rounded to whole
// pixels; if none fits, 0.6 × 12 = 7.2 gives 7 px. That last size is not measured, so the caller
// has to cut the text. The 1e-9 keeps rounding errors from skipping a step that lands on the
// limit.
QFont Ring::centreFont(const QString& text, int diameter, int width) {
  QFont font = DetailStyle::monospacedDigits(DetailStyle::withWeight(DetailStyle::callout(), QFont::Medium));
  const double full = 0.2 * diameter;
  for (double size = full; size >= 0.6 * full - 1e-9; size -= 0.5) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    if (QFontMetrics(font).horizontalAdvance(text) <= width) return font;
  }
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.6 * full))));
  return font;
}

void Ring::set(std::vector<RingSegment> segments, QString text) {
  if (segments == segments_ && text == text_) return;
  segments_ = std::move(segments);
  // Has to compare before text_ is overwritten. A change of segments alone keeps the fitted font.
  if (text != text_) centre_.reset();
  text_ = std::move(text);
  setAccessibleName(text_);
  update();
}

void Ring::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) centre_.reset();
  QWidget::changeEvent(event);
}

void Ring::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = lineWidth_ / 2.0;
  const QRectF circle(inset, inset, diameter_, diameter_);
  QPen pen(DetailStyle::quaternary(palette()), lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawEllipse(circle);
  for (const auto& arc : arcs(segments_)) {
    pen.setColor(arc.color);
    painter.setPen(pen);
    // Qt counts angles counter-clockwise from 3 o'clock in 1/16 degrees.
    const int startAngle = static_cast<int>(std::lround((90.0 - arc.start * 360.0) * 16));
    // A negative span runs clockwise: an arc from 0.25 to 0.5 starts at 0, which is 3 o'clock, and
    // spans -1440, a quarter turn to 6 o'clock.
    const int span = -static_cast<int>(std::lround((arc.end - arc.start) * 360.0 * 16));
    painter.drawArc(circle, startAngle, span);
  }
  // The stroke covers half a line inside the circle, so insetting by a whole line leaves half a
  // line of air around the text.
  const QRectF textBox = circle.adjusted(lineWidth_, lineWidth_, -lineWidth_, -lineWidth_);
  if (!centre_) {
    const QFont font = centreFont(text_, diameter_, static_cast<int>(textBox.width()));
    centre_ = Centre{font, QFontMetrics(font).elidedText(text_, Qt::ElideRight, static_cast<int>(textBox.width()))};
  }
  painter.setFont(centre_->font);
  painter.setPen(DetailStyle::primary(palette()));
  centreText_.draw(painter, textBox, Qt::AlignCenter, centre_->shown);
}

namespace GaugeArc {

QPointF centre(const QRectF& rect) { return {rect.center().x(), rect.bottom()}; }

// The 4 keeps the stroke inside the rectangle's sides and top: the gauge's 6-wide bands reach 3
// past the radius.
double radius(const QRectF& rect) { return std::min(rect.width() / 2, rect.height()) - 4; }

QPointF point(const QRectF& rect, double fraction, double length) {
  const double theta = (180.0 + 180.0 * fraction) * std::numbers::pi / 180.0;
  const QPointF c = centre(rect);
  return {c.x() + std::cos(theta) * length, c.y() + std::sin(theta) * length};
}

QPainterPath path(const QRectF& rect, double start, double end) {
  const QPointF c = centre(rect);
  const double r = radius(rect);
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  QPainterPath result;
  // Qt's angles grow counter-clockwise on screen; ours grow clockwise, hence the signs.
  result.arcMoveTo(box, -(180.0 + 180.0 * start));
  // From 0.36 to 0.64 this starts at -244.8° and sweeps -50.4°. Without the arcMoveTo before it,
  // arcTo would first draw a line from the path's origin.
  result.arcTo(box, -(180.0 + 180.0 * start), -180.0 * (end - start));
  return result;
}

}  // namespace GaugeArc

namespace GaugeNeedle {

QLineF line(const QRectF& rect, double fraction) {
  const double length = 0.72 * GaugeArc::radius(rect);
  return {GaugeArc::centre(rect), GaugeArc::point(rect, fraction, length)};
}

}  // namespace GaugeNeedle

}  // namespace vesk
