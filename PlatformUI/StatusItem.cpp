/*
 * Draws status images at device resolution and tells whether two of them would look the same.
 */
#include "PlatformUI/StatusItem.h"

#include <QPainter>
#include <cmath>

namespace vesk {

QImage StatusItem::render(QSize logicalSize, qreal devicePixelRatio, const std::function<void(QPainter&)>& draw) {
  // Rounds up so that no edge is cut off: 22 logical pixels at 1.25 are 27.5, which gives 28.
  const QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
                     static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  draw(painter);
  return image;
}

bool StatusItem::samePixels(const QImage& a, const QImage& b) {
  // Equal pixels at another ratio cover another logical size, so the ratio counts too.
  return a.devicePixelRatio() == b.devicePixelRatio() && a == b;
}

}  // namespace vesk
