#pragma once
#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

namespace vesk {

// The D-Bus values of the StatusNotifierItem protocol (freedesktop/KDE): an icon pixmap is
// (width, height, ARGB32 bytes in network byte order), signature (iiay); a tool tip is
// (icon name, pixmaps, title, text), signature (sa(iiay)ss).
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;

  // The image as the protocol carries it, at its own pixel size.
  static SniPixmap fromImage(const QImage& image);
  QImage toImage() const;
};
using SniPixmaps = QList<SniPixmap>;

struct SniToolTip {
  QString iconName;
  SniPixmaps images;
  QString title;
  QString text;
};

// Registers the types with Qt's D-Bus marshalling; safe to call more than once.
void registerStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

}  // namespace vesk

Q_DECLARE_METATYPE(vesk::SniPixmap)
Q_DECLARE_METATYPE(vesk::SniToolTip)
