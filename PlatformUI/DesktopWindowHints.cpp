/*
 * Marks a window to be left out of task bar and pager by writing atoms into its _NET_WM_STATE
 * property on the X server. The atoms are looked up by name first, each lookup waiting for its
 * reply.
 */
#include "PlatformUI/DesktopWindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace vesk::DesktopWindowHints {
namespace {

// The 0 lets the server create the atom if no client has used the name yet. XCB_ATOM_NONE means
// the request failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

}  // namespace

void skipTaskbar(QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  // winId() creates the native window if there is none yet, so the property has a target before
  // the first show.
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
  const std::array<xcb_atom_t, 2> hints{atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                        atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  if (state == XCB_ATOM_NONE || hints[0] == XCB_ATOM_NONE) return;
  // Qt merges its own states into this property when it maps the window.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(hints.size()), hints.data());
  // xcb buffers requests; without the flush this one could wait until something else is sent.
  xcb_flush(connection);
}

}  // namespace vesk::DesktopWindowHints
