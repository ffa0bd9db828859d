#pragma once
#include <QList>
#include <QPoint>
#include <QRect>

namespace vesk {

// The display's own pixels (what the X server and the tray hosts report) against Qt's logical
// ones. Under a scale factor (QT_SCALE_FACTOR, or a screen's) the two differ: a point a host
// reports at (1000, 50) on a screen at ratio 2 is (500, 25) for Qt's windows. Each point maps
// through the screen that holds it, as Qt maps its own windows.
namespace NativePixels {

struct Screen {
  QRect logical;        // QScreen::geometry()
  QPoint nativeOrigin;  // its top-left in device pixels
  qreal ratio = 1;      // device pixels per logical pixel
  // The screen's extent in device pixels.
  QRect native() const;
};

// Relative to the native origin of the screen holding `native`, divided by its ratio, plus its
// logical origin; a point on no screen maps through the first (the primary). No screens: as is.
QPoint toLogical(const QPoint& native, const QList<Screen>& screens);
// The rectangle maps through the screen holding its top-left corner.
QRect toLogical(const QRect& native, const QList<Screen>& screens);
// The other way, through the screen whose logical geometry holds `logical`.
QPoint toNative(const QPoint& logical, const QList<Screen>& screens);

// The point a StatusNotifierItem host reported with a click, in logical pixels. Hosts count in
// their own pixels: GNOME Shell on X11 in the display's, a Qt panel (LXQt, Plasma) in its
// logical ones, which are ours when it runs at our scale. The click was on the item, under the
// pointer, so of the two readings the one nearer `pointer` wins; they differ only where the
// ratio is not 1.
QPoint fromHost(const QPoint& reported, const QPoint& pointer, const QList<Screen>& screens);

// The application's screens, the primary first.
QList<Screen> screens();

}  // namespace NativePixels
}  // namespace vesk
