/*
 * Paints the tray picture from its arguments alone. picture() draws the plate, the gradient
 * sparkle, the badge and the dot in that order, each over what is there already. The colours and
 * the axis of the gradient follow the same phase and both repeat after 1, and frames() samples
 * that phase in kFrames even steps.
 */
#include "App/SparkleIcon.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "App/TrayPlate.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::SparkleIcon {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// fromHsvF needs a hue from 0 to 1. palette() passes hues from 0.49 to 0.99, which fmod leaves as
// they are; it would wrap a larger one but keep a negative one negative.
QColor hueColor(double hue) {
  return QColor::fromHsvF(static_cast<float>(std::fmod(hue, 1.0)), 0.9f, 0.95f, 1.0f);
}

// The badge's digits: the unit ("72%", "72 %") is in the label and the tooltip; "!" stays.
QString digits(const QString& badge) {
  QString result;
  for (QChar c : badge)
    if (c.isDigit()) result += c;
  return result.isEmpty() ? badge : result;
}

QColor dotColor(Dot dot) {
  return dot == Dot::required ? SystemColors::red() : SystemColors::blue();
}

}  // namespace

// The base hue swings by 0.13 around 0.62. Phase 0.25 gives 0.75, 0.87 and 0.99.
std::array<QColor, 3> palette(double phase) {
  const double base = 0.62 + 0.13 * std::sin(kTau * phase);
  return {hueColor(base), hueColor(base + 0.12), hueColor(base + 0.24)};
}

// Runs on a circle that touches the unit square's edges: phase 0 is the middle of the right edge,
// and 0.25 the middle of the bottom one, since y grows downwards.
QPointF startPoint(double phase) {
  return {0.5 + 0.5 * std::cos(kTau * phase), 0.5 + 0.5 * std::sin(kTau * phase)};
}

QPointF endPoint(double phase) { return startPoint(phase + 0.5); }

const QPainterPath& shape() {
  static const QPainterPath path = [] {
    // Four points joined by inward curves, like a twinkle.
    QPainterPath p;
    // How far each control point lies from the centre on both axes, as in (0.58, 0.42); a smaller
    // value makes the rays thinner.
    const double in = 0.08;
    p.moveTo(0.5, 0.0);
    p.quadTo(0.5 + in, 0.5 - in, 1.0, 0.5);
    p.quadTo(0.5 + in, 0.5 + in, 0.5, 1.0);
    p.quadTo(0.5 - in, 0.5 + in, 0.0, 0.5);
    p.quadTo(0.5 - in, 0.5 - in, 0.5, 0.0);
    p.closeSubpath();
    return p;
  }();
  return path;
}

QImage picture(const Appearance& appearance, std::optional<double> phase, int side) {
  const double s = side;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  const bool badged = !appearance.badge.isEmpty();
  const double badgeHeight = badged ? std::round(s * 0.55) : 0;
  QRectF plate;
  if (badged) {
    // The plate above, its lower edge under the badge.
    const double size = s - badgeHeight + std::max(1.0, std::round(s / 11));
    // For side 22 the badge is 12 high and the plate 22 - 12 + 2 = 12 wide, from x 5. The badge
    // begins at y 10, so the two overlap by 2.
    plate = QRectF((s - size) / 2, 0, size, size);
  } else {
    const double margin = std::max(1.0, std::round(s / 11));
    plate = QRectF(margin, margin, s - 2 * margin, s - 2 * margin);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const double radius = plate.width() / 4;
  painter.drawRoundedRect(plate, radius, radius);

  const double inset = std::max(1.0, plate.width() / 16);
  const QRectF fill = plate.adjusted(inset, inset, -inset, -inset);
  const auto colors = palette(phase.value_or(0));
  const QPointF start = phase ? startPoint(*phase) : QPointF(0.5, 0);
  const QPointF end = phase ? endPoint(*phase) : QPointF(0.5, 1);
  auto toFill = [&](QPointF unit) {
    return QPointF(fill.left() + unit.x() * fill.width(), fill.top() + unit.y() * fill.height());
  };
  QLinearGradient gradient(toFill(start), toFill(end));
  gradient.setColorAt(0, colors[0]);
  gradient.setColorAt(0.5, colors[1]);
  gradient.setColorAt(1, colors[2]);
  // The outline is mapped instead of the painter being scaled, because the gradient is already in
  // image coordinates and a scaled painter would transform it a second time.
  QTransform toPlate;
  toPlate.translate(fill.left(), fill.top());
  toPlate.scale(fill.width(), fill.height());
  painter.setBrush(gradient);
  painter.drawPath(toPlate.map(shape()));

  if (badged) {
    const TrayPlate::Colors colours = TrayPlate::colors(MetricLevel::normal);
    // The half-pixel inset keeps the one-pixel border wholly inside the image.
    const QRectF badge(0.5, s - badgeHeight + 0.5, s - 1, badgeHeight - 1);
    painter.setPen(QPen(colours.edge, 1));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(badge, badgeHeight / 3, badgeHeight / 3);
    const QString shown = digits(appearance.badge);
    const double room = s - 2 - 2 * std::max(1.0, std::round(s / 22));
    // Up to three characters are fitted as if they were "100", so the text keeps its size when the
    // badge goes from 72 to 100.
    painter.setFont(TrayPlate::fittedFont(shown.size() > 3 ? shown : QStringLiteral("100"), room, badgeHeight * 0.66));
    painter.setPen(colours.text);
    TrayPlate::drawCentred(painter, shown, badge.center());
  }

  if (appearance.dot != Dot::none) {
    // At the plate's top-right corner, inside the slot.
    const double diameter = std::max(4.0, std::round(s * 6 / 22));
    // Kept inside the image on both axes. For side 22 without a badge the plate's right edge is 20
    // and the diameter 6: x is min(16.4, 16) = 16, and y is max(-0.4, 0) = 0.
    const QRectF dot(std::min(plate.right() - diameter * 0.6, s - diameter), std::max(plate.top() - diameter * 0.4, 0.0),
                     diameter, diameter);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(dotColor(appearance.dot));
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  return image;
}

std::vector<QImage> frames(const Appearance& appearance, int side) {
  std::vector<QImage> result;
  result.reserve(kFrames);
  // Kept as copies: an image that was painted on keeps its paint engine for as long as it lives.
  for (int i = 0; i < kFrames; ++i) result.push_back(picture(appearance, static_cast<double>(i) / kFrames, side).copy());
  return result;
}

}  // namespace vesk::SparkleIcon
