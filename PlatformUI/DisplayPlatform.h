#pragma once
#include <functional>
#include <optional>
#include <string>

namespace vesk::DisplayPlatform {

// Reads one environment variable; none when unset or empty.
using Lookup = std::function<std::optional<std::string>(const char* name)>;

// The Qt platform a program should ask for, none to leave Qt's own choice: what the user set
// in QT_QPA_PLATFORM wins; in a Wayland session that offers Xwayland, "xcb", since a Wayland
// client cannot place its windows (GNOME Shell puts a popover at the top left) while GNOME Shell
// and KWin honour an X11 window's place.
std::optional<std::string> pick(const Lookup& environment);

// Sets QT_QPA_PLATFORM from pick() on the process environment; call before QApplication exists.
void choose();

}  // namespace vesk::DisplayPlatform
