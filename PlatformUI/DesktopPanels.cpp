/*
 * Asks the X server, over Qt's own connection, which child of the root window lies under a point,
 * then reads that window's rectangle. Both conversions between logical and native pixels use the
 * same screen list. Each of the two queries waits for its reply.
 */
#include "PlatformUI/DesktopPanels.h"

#include <QGuiApplication>

#include "PlatformUI/NativePixels.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vesk::DesktopPanels {

std::optional<QRect> windowAt(const QPoint& point) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return std::nullopt;
  // The X server counts in the display's pixels, Qt's windows in logical ones.
  const QList<NativePixels::Screen> screens = NativePixels::screens();
  // Translating from root to root leaves the coordinates as they are; the call is made for the
  // child window named in its reply. xcb replies are allocated with malloc, hence std::free.
  const QPoint native = NativePixels::toNative(point, screens);
  const auto translated = std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)>(
      xcb_translate_coordinates_reply(
          connection,
          xcb_translate_coordinates(connection, screen->root, screen->root, static_cast<int16_t>(native.x()),
                                    static_cast<int16_t>(native.y())),
          nullptr),
      &std::free);
  if (!translated || translated->child == XCB_WINDOW_NONE) return std::nullopt;
  const auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, translated->child), nullptr), &std::free);
  // The window can disappear between the two queries, which leaves no geometry.
  if (!geometry) return std::nullopt;
  return NativePixels::toLogical(QRect(geometry->x, geometry->y, geometry->width, geometry->height), screens);
}

}  // namespace vesk::DesktopPanels
