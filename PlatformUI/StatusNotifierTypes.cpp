/*
 * Converts icons between QImage and the byte form the tray protocol carries, and teaches Qt's
 * D-Bus layer to marshal icons and tool tips. An outgoing image passes through fromImage() and
 * then operator<<; an incoming one through operator>> and then toImage(), which checks its sizes.
 * Each pair of operators must stream its fields in the same order, since that order makes up the
 * D-Bus signature. registerStatusNotifierTypes() has to run before Qt can marshal these types as
 * values.
 */
#include "PlatformUI/StatusNotifierTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace vesk {

SniPixmap SniPixmap::fromImage(const QImage& image) {
  // Fixes the layout at one 32-bit QRgb per pixel, which the scan line casts below rely on.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  SniPixmap pixmap{argb.width(), argb.height(), QByteArray(argb.width() * argb.height() * 4, Qt::Uninitialized)};
  auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    // A half-transparent red, 0x80FF0000, is stored as the bytes 80 FF 00 00 whatever the
    // machine's own byte order.
    for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian<quint32>(line[x], out);
  }
  return pixmap;
}

QImage SniPixmap::toImage() const {
  // The byte count must match the size exactly, or the loop below could read past the array: 2 x 2
  // pixels need 16 bytes, and 15 or 17 give a null image.
  if (width <= 0 || height <= 0 || argb.size() != qsizetype(width) * height * 4) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  const auto* in = reinterpret_cast<const uchar*>(argb.constData());
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x, in += 4) line[x] = qFromBigEndian<quint32>(in);
  }
  return image;
}

void registerStatusNotifierTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.argb;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.argb;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip) {
  argument.beginStructure();
  argument << toolTip.iconName << toolTip.images << toolTip.title << toolTip.text;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip) {
  argument.beginStructure();
  argument >> toolTip.iconName >> toolTip.images >> toolTip.title >> toolTip.text;
  argument.endStructure();
  return argument;
}

}  // namespace vesk
