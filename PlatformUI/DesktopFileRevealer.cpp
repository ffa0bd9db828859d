/*
 * Asks the file manager over D-Bus to show an item and falls back to opening its folder. reveal
 * checks the path and sends the call without blocking; the reply handler reports Selected or hands
 * over to openFolder, which starts xdg-open. The completion runs before reveal returns when the
 * path is relative or the bus is not connected, and otherwise later from the event loop.
 */
#include "PlatformUI/DesktopFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "Platform/DesktopEntries.h"
#include "Platform/Log.h"
#include "Platform/Url.h"

namespace vesk {
namespace fs = std::filesystem;

namespace {

const Log& log() {
  static const Log instance("Workspace");
  return instance;
}

// "/a/b/" names the folder "/a/b".
fs::path withoutTrailingSlash(fs::path path) {
  while (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

QString fileURL(const fs::path& path) { return QString::fromLatin1(Url::file(path).toString()); }

}  // namespace

DesktopFileRevealer::Dependencies DesktopFileRevealer::forThisMachine() {
  return {QDBusConnection::sessionBus(), Workspace::startDetached,
          [] { return DesktopEntries::findProgram("xdg-open").has_value(); }};
}

DesktopFileRevealer::DesktopFileRevealer(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

// For "/a/b/" the slash goes first, so the result is "/a" and not "/a/b"; "/" has no file name and
// comes back as it is.
fs::path DesktopFileRevealer::folderOf(const fs::path& item) {
  const fs::path path = withoutTrailingSlash(item);
  return path.has_filename() ? path.parent_path() : path;
}

bool DesktopFileRevealer::isAvailable() const {
  // One route is enough, since reveal can do without the bus.
  return dependencies_.bus.isConnected() || dependencies_.openerInstalled();
}

void DesktopFileRevealer::reveal(const fs::path& item, Completion done) {
  auto finish = [done = std::move(done)](Outcome outcome) {
    if (done) done(outcome);
  };
  if (!item.is_absolute()) {
    log().error("Not shown in the file manager: " + Log::secret(item.string()) + " is not an absolute path");
    finish(Outcome::Failed);
    return;
  }
  const fs::path shown = withoutTrailingSlash(item);
  if (!dependencies_.bus.isConnected()) {
    finish(openFolder(shown));
    return;
  }
  // kService is passed twice because the interface has the same name as the service.
  auto call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
  call << QStringList{fileURL(shown)} << QString();
  // The watcher is a child of this object, so destroying the revealer before the reply arrives
  // means the completion is not called.
  auto* watcher = new QDBusPendingCallWatcher(dependencies_.bus.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, shown, finish] {
    watcher->deleteLater();
    if (!watcher->isError()) {
      finish(Outcome::Selected);
      return;
    }
    log().info("No file manager showed the item (" + watcher->error().name().toStdString() + "); opening its folder");
    finish(openFolder(shown));
  });
}

FileRevealer::Outcome DesktopFileRevealer::openFolder(const fs::path& item) const {
  // FolderOpened says that xdg-open was started, not that a window appeared.
  if (dependencies_.launcher(QStringLiteral("xdg-open"), {fileURL(folderOf(item))})) return Outcome::FolderOpened;
  log().error("Showing an item failed: no file manager answered and xdg-open could not be started");
  return Outcome::Failed;
}

}  // namespace vesk
