#pragma once
#include <filesystem>

namespace vesk {

// Starting Vesk at login, as an XDG autostart entry in the user's autostart folder.
namespace LoginItem {

// $XDG_CONFIG_HOME/autostart/app.halvendrik.Vesk.desktop
std::filesystem::path entryFile();

// True when the entry exists and is not hidden or disabled.
bool isEnabled();

// Writes the entry that starts `executable`. Throws std::system_error when it cannot be written.
void registerExecutable(const std::filesystem::path& executable);
// Removes the entry; a missing entry is no error. Throws std::filesystem::filesystem_error.
void unregister();

// The entry's text for `executable` (the path quoted as the desktop-entry spec requires).
std::string entryText(const std::filesystem::path& executable);

}  // namespace LoginItem
}  // namespace vesk
