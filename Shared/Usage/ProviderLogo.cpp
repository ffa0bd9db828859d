/*
 * Draws the provider marks from lines and paths into an image. paintEvent() asks the static
 * image() for a new picture on each paint, with the current text colour and pixel ratio, so a
 * change of either shows at the next repaint with no cache to clear. image() picks the colour and
 * passes it to a drawing function whose coordinates are all fractions of `size`.
 */
#include "Shared/Usage/ProviderLogo.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {
namespace {

// Our own simple marks: a rayed sun for Claude, a rounded hexagon ring for Codex.
void drawClaude(QPainter& painter, double size, const QColor& color) {
  const QPointF centre(size / 2, size / 2);
  QPen pen(color, size * 0.11, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  for (int ray = 0; ray < 12; ++ray) {
    // Twelve rays, 30 degrees apart. At size 100 each starts 8 from the centre; the even ones
    // reach 46 and the odd ones 36.
    double angle = ray * M_PI / 6;
    double inner = size * 0.08, outer = size * (ray % 2 ? 0.36 : 0.46);
    painter.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                     centre + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
  }
}

void drawCodex(QPainter& painter, double size, const QColor& color) {
  QPainterPath hexagon;
  for (int corner = 0; corner < 6; ++corner) {
    // Starting at 30 degrees puts corner 1 at 90 and corner 4 at 270, so the hexagon stands on a
    // point.
    double angle = M_PI / 6 + corner * M_PI / 3;
    QPointF point(size / 2 + std::cos(angle) * size * 0.42, size / 2 + std::sin(angle) * size * 0.42);
    corner == 0 ? hexagon.moveTo(point) : hexagon.lineTo(point);
  }
  hexagon.closeSubpath();
  painter.setPen(QPen(color, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hexagon);
  painter.setPen(QPen(color, size * 0.1, Qt::SolidLine, Qt::RoundCap));
  // The first two strokes meet in an arrowhead pointing right; the third is a short bar level with
  // its lower end.
  painter.drawLine(QPointF(size * 0.36, size * 0.4), QPointF(size * 0.46, size * 0.5));
  painter.drawLine(QPointF(size * 0.46, size * 0.5), QPointF(size * 0.36, size * 0.6));
  painter.drawLine(QPointF(size * 0.52, size * 0.6), QPointF(size * 0.64, size * 0.6));
}

}  // namespace

ProviderLogo::ProviderLogo(Provider provider, bool fullColor, int size, QWidget* parent)
    : QWidget(parent), provider_(provider), fullColor_(fullColor), size_(size) {
  setFixedSize(size, size);
  setAccessibleName(QString());
}

const char* ProviderLogo::assetName(Provider provider, bool fullColor) {
  if (provider == Provider::claude) return fullColor ? "ClaudeLogo" : "ClaudeGlyph";
  return fullColor ? "CodexLogo" : "CodexGlyph";
}

QImage ProviderLogo::image(Provider provider, bool fullColor, int size, const QColor& tint, qreal devicePixelRatio) {
  // Rounded up so the picture is never smaller than its area: size 14 at a ratio of 1.25 is 17.5,
  // which gives 18 pixels.
  int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Set before the painter opens on the image, which then scales by the ratio, so the drawing
  // functions can work in `size` units on every screen.
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (provider == Provider::claude) {
    drawClaude(painter, size, fullColor ? QColor(217, 119, 87) : tint);
  } else {
    // The Codex mark is monochrome in colour too: dark on a light background, light on a dark one.
    drawCodex(painter, size, fullColor ? (tint.lightness() > 128 ? QColor(240, 240, 240) : QColor(16, 16, 16)) : tint);
  }
  return image;
}

void ProviderLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, size_, size_),
                    image(provider_, fullColor_, size_, palette().color(QPalette::WindowText), devicePixelRatioF()));
}

}  // namespace vesk
