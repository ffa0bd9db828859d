/*
 * Converts points and rectangles between device pixels and Qt's logical ones. Each conversion
 * picks a screen, takes the offset from that screen's origin in one system, scales it by the ratio
 * and adds the origin in the other. The screens are passed in, so the arithmetic needs no running
 * application; screens() supplies the real ones.
 */
#include "PlatformUI/NativePixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace vesk::NativePixels {
namespace {

// Falls back to the first screen when none matches; null only for an empty list. The pointer
// refers into the caller's list.
template <typename Contains>
const Screen* find(const QList<Screen>& screens, Contains contains) {
  if (screens.isEmpty()) return nullptr;
  const auto found = std::find_if(screens.begin(), screens.end(), contains);
  return found == screens.end() ? &screens.front() : &*found;
}

const Screen* holdingNative(const QPoint& native, const QList<Screen>& screens) {
  return find(screens, [&](const Screen& s) { return s.native().contains(native); });
}

// Rounded as Qt rounds its own conversions.
QPoint scaled(const QPoint& point, qreal factor) { return QPoint(qRound(point.x() * factor), qRound(point.y() * factor)); }

}  // namespace

QRect Screen::native() const {
  return QRect(nativeOrigin, QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

// With both origins at (1920, 0) and ratio 2, native (2120, 100) is offset (200, 100), halved to
// (100, 50), giving (2020, 50).
QPoint toLogical(const QPoint& native, const QList<Screen>& screens) {
  const Screen* screen = holdingNative(native, screens);
  if (!screen || screen->ratio <= 0) return native;
  return scaled(native - screen->nativeOrigin, 1 / screen->ratio) + screen->logical.topLeft();
}

QRect toLogical(const QRect& native, const QList<Screen>& screens) {
  const Screen* screen = holdingNative(native.topLeft(), screens);
  if (!screen || screen->ratio <= 0) return native;
  const QSize size(qRound(native.width() / screen->ratio), qRound(native.height() / screen->ratio));
  // Passing only the chosen screen makes the corner use the same ratio as the size.
  return QRect(toLogical(native.topLeft(), {*screen}), size);
}

QPoint toNative(const QPoint& logical, const QList<Screen>& screens) {
  const Screen* screen = find(screens, [&](const Screen& s) { return s.logical.contains(logical); });
  if (!screen) return logical;
  return scaled(logical - screen->logical.topLeft(), screen->ratio) + screen->nativeOrigin;
}

// At ratio 2 with origins at zero, a reported (1000, 50) reads as (500, 25). With the pointer at
// (505, 20) the distances are 10 and 525, so (500, 25) wins. A tie keeps the reported point.
QPoint fromHost(const QPoint& reported, const QPoint& pointer, const QList<Screen>& screens) {
  const QPoint native = toLogical(reported, screens);
  return (native - pointer).manhattanLength() < (reported - pointer).manhattanLength() ? native : reported;
}

QList<Screen> screens() {
  QList<Screen> all;
  // Without a GUI application the list is empty, and the conversions return their input.
  if (!qGuiApp) return all;
  // Qt keeps a screen's origin unscaled: its logical top-left is its native one.
  for (const QScreen* screen : QGuiApplication::screens())
    all.push_back({screen->geometry(), screen->geometry().topLeft(), screen->devicePixelRatio()});
  return all;
}

}  // namespace vesk::NativePixels
