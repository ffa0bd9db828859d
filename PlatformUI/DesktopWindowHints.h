#pragma once

class QWidget;

namespace vesk {

// Window-manager hints for windows that belong to the desktop rather than to the task list.
namespace DesktopWindowHints {

// Asks the window manager to leave `window` out of the task bar and the pager. Call before the
// window is first shown. On displays other than X11 it does nothing; the window then shows as
// the compositor decides.
void skipTaskbar(QWidget* window);

}  // namespace DesktopWindowHints
}  // namespace vesk
