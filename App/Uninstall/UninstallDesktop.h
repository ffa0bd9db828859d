#pragma once
#include <QUrl>
#include <filesystem>
#include <functional>

namespace vesk {

class FileRevealer;
class Workspace;

// What the uninstaller's window asks of the desktop: show an item in the file manager, open
// the folder of the programs started at login, open a web page. Main thread.
struct UninstallDesktop {
  std::function<void(const std::filesystem::path&)> reveal;
  std::function<void()> openLoginItems;
  std::function<void(const QUrl&)> openLink;

  // The file manager through `revealer`; the autostart folder ($XDG_CONFIG_HOME/autostart) and
  // links through `workspace`. Both must outlive the window.
  static UninstallDesktop of(FileRevealer& revealer, const Workspace& workspace);
};

}  // namespace vesk
