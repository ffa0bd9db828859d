/*
 * Turns three desktop requests into callbacks over a revealer and a workspace. Opening a folder
 * and opening the Trash both end in open(), which logs a refusal and tells the caller nothing.
 */
#include "App/FileLists/CleanupDesktop.h"

#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "PlatformUI/FileRevealer.h"
#include "PlatformUI/Workspace.h"

namespace vesk {
namespace {

QUrl folderURL(const std::filesystem::path& folder) {
  return QUrl::fromLocalFile(QString::fromStdString(folder.string()));
}

void open(const Workspace& workspace, const QUrl& url) {
  if (const auto result = workspace.open(url); !result) {
    Log("cleanup-window")
        .notice("Could not open " + Log::secret(url.toString().toStdString()) + ": " + result.message.toStdString());
  }
}

}  // namespace

QUrl CleanupDesktop::trashLocation(bool fileManagerHandlesTrash, const std::filesystem::path& dataHome) {
  if (fileManagerHandlesTrash) return QUrl(QStringLiteral("trash:///"));
  return folderURL(dataHome / "Trash" / "files");
}

CleanupDesktop CleanupDesktop::of(FileRevealer& revealer, const Workspace& workspace) {
  CleanupDesktop desktop;
  desktop.reveal = [&revealer](const std::filesystem::path& item) { revealer.reveal(item, {}); };
  desktop.openFolder = [&workspace](const std::filesystem::path& folder) { open(workspace, folderURL(folder)); };
  desktop.openTrash = [&workspace] {
    // The handler is looked up on each call, not once in of(). Without one, and with a data home
    // of /d, the URL points to /d/Trash/files.
    const QUrl trash(QStringLiteral("trash:///"));
    open(workspace, trashLocation(workspace.applicationFor(trash).has_value(), Paths::dataHome()));
  };
  return desktop;
}

}  // namespace vesk
