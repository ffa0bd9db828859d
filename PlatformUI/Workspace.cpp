#include "PlatformUI/Workspace.h"

#include <QDir>
#include <QProcess>

#include "Platform/Log.h"

namespace vesk {

namespace {
const Log& log() {
  static const Log instance("Workspace");
  return instance;
}
}  // namespace

Workspace::Workspace(DesktopEntries::Directories directories, Launcher launcher)
    : directories_(std::move(directories)), launcher_(std::move(launcher)) {}

Workspace& Workspace::shared() {
  static Workspace workspace;
  return workspace;
}

bool Workspace::startDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments, QDir::homePath());
}

std::optional<DesktopEntry> Workspace::applicationFor(const QUrl& url) const {
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return DesktopEntries::schemeHandler(url.scheme().toLower().toStdString(), directories_);
}

Workspace::Result Workspace::open(const QUrl& url) const {
  if (!url.isValid() || url.scheme().isEmpty())
    return {false, QStringLiteral("Not a valid link: %1").arg(url.toString())};
  // Files are opened by their type, which xdg-open knows and a scheme lookup does not.
  if (!url.isLocalFile() && !applicationFor(url))
    return {false, QStringLiteral("No application is set up to open %1 links").arg(url.scheme())};
  if (!launcher_(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
    return {false, QStringLiteral("xdg-open could not be started")};
  const QString shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  log().info("Opened " + Log::secret(shown.toStdString()));
  return {true, {}};
}

Workspace::Result Workspace::openApplication(const DesktopEntry& application) const {
  const auto arguments = DesktopEntries::commandLine(application);
  if (arguments.empty())
    return {false, QStringLiteral("The Exec line of %1 cannot be used").arg(QString::fromStdString(application.id))};
  QStringList rest;
  for (std::size_t i = 1; i < arguments.size(); ++i) rest << QString::fromStdString(arguments[i]);
  if (!launcher_(QString::fromStdString(arguments.front()), rest))
    return {false, QStringLiteral("%1 could not be started").arg(QString::fromStdString(application.id))};
  return {true, {}};
}

}  // namespace vesk
