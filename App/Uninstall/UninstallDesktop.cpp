/*
 * Binds the window's desktop requests to the app's file revealer and workspace, reusing the
 * cleanup screens' functions for files and folders.
 */
#include "App/Uninstall/UninstallDesktop.h"

#include "App/FileLists/CleanupDesktop.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

UninstallDesktop UninstallDesktop::of(FileRevealer& revealer, const Workspace& workspace) {
  const CleanupDesktop files = CleanupDesktop::of(revealer, workspace);
  UninstallDesktop desktop;
  desktop.reveal = files.reveal;
  // Linux desktops start a user's login programs from the entries of this folder.
  desktop.openLoginItems = [open = files.openFolder] { open(Paths::configHome() / "autostart"); };
  // Keeps a reference to the workspace, not a copy. A link that fails to open is logged and the
  // caller hears nothing of it.
  desktop.openLink = [&workspace](const QUrl& url) {
    if (const auto result = workspace.open(url); !result)
      Log("uninstall-window").notice("Could not open a link: " + result.message.toStdString());
  };
  return desktop;
}

}  // namespace vesk
