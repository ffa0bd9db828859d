#include "App/SparkleIcon.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "App/TrayColors.h"

namespace vesk::SparkleIcon {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kPlateY = (kImageHeight - kPlateSize) / 2;
constexpr double kTextGap = 2;  // between the plate and the badge

QColor hueColor(double hue) {
  return QColor::fromHsvF(static_cast<float>(std::fmod(hue, 1.0)), 0.9f, 0.95f, 1.0f);
}

QFont badgeFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setWeight(QFont::Normal);
  font.setPixelSize(13);
  return font;
}

QColor dotColor(Dot dot) {
  return dot == Dot::required ? QColor(0xFF, 0x3B, 0x30) : QColor(0x00, 0x7A, 0xFF);
}

}  // namespace

std::array<QColor, 3> palette(double phase) {
  const double base = 0.62 + 0.13 * std::sin(kTau * phase);
  return {hueColor(base), hueColor(base + 0.12), hueColor(base + 0.24)};
}

QPointF startPoint(double phase) {
  return {0.5 + 0.5 * std::cos(kTau * phase), 0.5 + 0.5 * std::sin(kTau * phase)};
}

QPointF endPoint(double phase) { return startPoint(phase + 0.5); }

const QPainterPath& shape() {
  static const QPainterPath path = [] {
    // Four points joined by inward curves, like a twinkle.
    QPainterPath p;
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

QImage render(const Appearance& appearance, std::optional<double> phase, qreal devicePixelRatio,
              const QColor& textColor) {
  const QFont font = badgeFont();
  const QString title = appearance.badge.isEmpty() ? QString() : QStringLiteral(" ") + appearance.badge;
  const double textWidth = title.isEmpty() ? 0 : std::ceil(QFontMetricsF(font).horizontalAdvance(title));
  // The dot overhangs the plate's top-right corner by one point.
  const double width = kPlateSize + 1 + (title.isEmpty() ? 0 : kTextGap + textWidth);

  QImage image(QSize(static_cast<int>(std::ceil(width * devicePixelRatio)),
                     static_cast<int>(std::ceil(kImageHeight * devicePixelRatio))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plate(0, kPlateY, kPlateSize, kPlateSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(plate, 4, 4);

  const QRectF fill = plate.adjusted(1, 1, -1, -1);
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
  QTransform toPlate;
  toPlate.translate(fill.left(), fill.top());
  toPlate.scale(fill.width(), fill.height());
  painter.setBrush(gradient);
  painter.drawPath(toPlate.map(shape()));

  if (appearance.dot != Dot::none) {
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(dotColor(appearance.dot));
    painter.drawEllipse(QRectF(plate.right() - 5 + 0.5, plate.top() - 1 + 0.5, 5, 5));
  }

  if (!title.isEmpty()) {
    // The text on a layer of its own, so only it gets the halo that keeps it readable on light
    // and dark panels alike.
    QImage text(image.size(), QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(devicePixelRatio);
    text.fill(Qt::transparent);
    QPainter textPainter(&text);
    textPainter.setRenderHint(QPainter::TextAntialiasing);
    textPainter.setFont(font);
    textPainter.setPen(textColor);
    textPainter.drawText(QRectF(kPlateSize + kTextGap, 0, textWidth + 1, kImageHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         title);
    textPainter.end();
    painter.drawImage(QPointF(0, 0), TrayColors::withHalo(text));
  }
  return image;
}

std::vector<QImage> frames(const Appearance& appearance, qreal devicePixelRatio, const QColor& textColor) {
  std::vector<QImage> result;
  result.reserve(kFrames);
  for (int i = 0; i < kFrames; ++i)
    result.push_back(render(appearance, static_cast<double>(i) / kFrames, devicePixelRatio, textColor));
  return result;
}

}  // namespace vesk::SparkleIcon
