/*
 * Puts a soft dark outline behind a picture by spreading its alpha channel outwards and then
 * painting the picture itself on top.
 */
#include "App/TrayColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesk::TrayColors {

QImage withHalo(const QImage& image) {
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // In device pixels: a ratio of 1 or 2 gives 1, a ratio of 3 gives 2. It is at least 1, so the
  // halo never vanishes.
  const int radius = std::max(1, static_cast<int>(std::lround(source.devicePixelRatio() * 0.5)));
  const int width = source.width(), height = source.height();
  QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
  result.setDevicePixelRatio(source.devicePixelRatio());
  // The halo: each pixel takes the strongest coverage around it, as a translucent black.
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < width; ++x) {
      int coverage = 0;
      for (int dy = std::max(0, y - radius); dy <= std::min(height - 1, y + radius); ++dy) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(dy));
        for (int dx = std::max(0, x - radius); dx <= std::min(width - 1, x + radius); ++dx)
          coverage = std::max(coverage, qAlpha(in[dx]));
      }
      // Full coverage of 255 becomes an alpha of 153, which is 60 %; fainter edges get a
      // proportionally fainter halo.
      out[x] = qPremultiply(qRgba(0, 0, 0, coverage * 3 / 5));
    }
  }
  QPainter painter(&result);
  painter.drawImage(QPointF(0, 0), source);
  return result;
}

}  // namespace vesk::TrayColors
