#pragma once
#include <QUrl>
#include <filesystem>
#include <functional>

namespace vesk {

class FileRevealer;
class Workspace;

// What the cleanup window asks of the desktop: show an item in the file manager, open a folder,
// open the Trash. Main thread.
struct CleanupDesktop {
  std::function<void(const std::filesystem::path&)> reveal;
  std::function<void(const std::filesystem::path&)> openFolder;
  std::function<void()> openTrash;

  // The freedesktop Trash: `trash:///` where a file manager handles that scheme, else the
  // folder of the home trash's files.
  static QUrl trashLocation(bool fileManagerHandlesTrash, const std::filesystem::path& dataHome);
  // The file manager through `revealer`, folders and the Trash through `workspace`; both must
  // outlive the window.
  static CleanupDesktop of(FileRevealer& revealer, const Workspace& workspace);
};

}  // namespace vesk
