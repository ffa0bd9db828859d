/*
 * Finds the program's own files and judges from path names, plus a search for CMake's cache file,
 * how it was installed.
 */
#include "Platform/InstallLocation.h"

#include <system_error>

namespace vesk::InstallLocation {

std::filesystem::path executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path hookExecutable() { return executable().parent_path() / "vesk-hook"; }

std::filesystem::path widgetsExecutable() { return executable().parent_path() / "vesk-widgets"; }

bool isInstalledPrefix(const std::filesystem::path& path) {
  if (path.empty() || !path.is_absolute()) return false;
  const auto folder = path.parent_path();
  if (folder.filename() != "bin") return false;
  std::error_code error;
  // Checks the bin folder and each folder above it.
  for (auto dir = folder; !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeCache.txt", error)) return false;
    // The root is its own parent, so without this the loop would not end.
    if (dir == dir.root_path()) break;
  }
  return true;
}

std::optional<std::filesystem::path> installFolder(const std::filesystem::path& executable) {
  if (!isInstalledPrefix(executable)) return std::nullopt;
  const auto folder = executable.parent_path().parent_path();
  // /opt/lib/vesk/bin/app yields /opt/lib/vesk, while /usr/bin/app yields none.
  if (folder.filename() != "vesk" || folder.parent_path().filename() != "lib") return std::nullopt;
  return folder;
}

}  // namespace vesk::InstallLocation
