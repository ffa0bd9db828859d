#pragma once
#include <filesystem>
#include <optional>

namespace vesk {

// Where the running programs lie. The three programs are installed side by side in one bin
// folder; the app finds vesk-hook and vesk-widgets next to its own executable.
namespace InstallLocation {

// The running executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path executable();
std::filesystem::path hookExecutable();     // vesk-hook beside the executable
std::filesystem::path widgetsExecutable();  // vesk-widgets beside the executable

// Whether `executable` runs from an install prefix: it lies in a folder named "bin" that is
// not part of a CMake build tree. Only then does the app register itself to start at login
// and maintain the agents' hook entries, which name its path.
bool isInstalledPrefix(const std::filesystem::path& executable);

// The self-contained install folder `executable` runs from — "<prefix>/lib/vesk", which holds
// it in bin/ — when it is installed that way; none otherwise (a distribution's /usr/bin, a
// build tree). Only such a folder can be replaced by an update.
std::optional<std::filesystem::path> installFolder(const std::filesystem::path& executable);

}  // namespace InstallLocation
}  // namespace vesk
