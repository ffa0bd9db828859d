/*
 * Hands links and desktop entries to a launcher callback and turns every refusal into a Result
 * with a message. open() checks the URL, then asks the catalog for a scheme handler, and only
 * after that launches xdg-open; openApplication() splits the entry's command line and launches its
 * first word. The launcher arrives through Dependencies, so these checks run the same with a
 * substitute for startDetached(). An ok result says that a program was started, not that the link
 * was shown.
 */
#include "PlatformUI/Workspace.h"

#include "Platform/ChildProcessSpawn.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "PlatformUI/ChildReaper.h"

namespace vesk {

namespace {
const Log& log() {
  static const Log instance("Workspace");
  return instance;
}
}  // namespace

Workspace::Workspace(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

Workspace::Dependencies Workspace::forThisMachine(std::shared_ptr<ApplicationCatalog> applications) {
  return {std::move(applications), startDetached};
}

bool Workspace::startDetached(const QString& program, const QStringList& arguments) {
  const auto executable = DesktopEntries::findProgram(program.toStdString());
  if (!executable) return false;
  ChildProcessSpawn::Request request;
  request.executable = executable->string();
  for (const QString& argument : arguments) request.arguments.push_back(argument.toStdString());
  request.currentDirectory = Paths::home();
  request.detached = true;
  // A failed spawn arrives as an exception; it is logged here and becomes false, so callers have
  // one kind of failure to handle.
  try {
    ChildReaper::reapWhenDone(ChildProcessSpawn::spawn(request));
    return true;
  } catch (const std::exception& error) {
    log().error(error.what());
    return false;
  }
}

std::optional<DesktopEntry> Workspace::applicationFor(const QUrl& url) const {
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return dependencies_.applications->schemeHandler(url.scheme().toLower().toStdString());
}

Workspace::Result Workspace::open(const QUrl& url) const {
  if (!url.isValid() || url.scheme().isEmpty())
    return {false, QStringLiteral("Not a valid link: %1").arg(url.toString())};
  // Files are opened by their type, which xdg-open knows and a scheme lookup does not.
  if (!url.isLocalFile() && dependencies_.applications->isAvailable() && !applicationFor(url))
    return {false, QStringLiteral("No application is set up to open %1 links").arg(url.scheme())};
  // The URL is passed percent-encoded, so a space in it reaches xdg-open as %20.
  if (!dependencies_.launcher(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
    return {false, QStringLiteral("xdg-open could not be started")};
  // User info, query and fragment can carry passwords or tokens, so they are cut off before the
  // text goes to the log.
  const QString shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  log().info("Opened " + Log::secret(shown.toStdString()));
  return {true, {}};
}

Workspace::Result Workspace::openApplication(const DesktopEntry& application) const {
  const auto arguments = DesktopEntries::commandLine(application);
  if (arguments.empty())
    return {false, QStringLiteral("The Exec line of %1 cannot be used").arg(QString::fromStdString(application.id))};
  QStringList rest;
  // Starts at 1 because word 0 is the program itself; the empty check above is what makes front()
  // valid.
  for (std::size_t i = 1; i < arguments.size(); ++i) rest << QString::fromStdString(arguments[i]);
  if (!dependencies_.launcher(QString::fromStdString(arguments.front()), rest))
    return {false, QStringLiteral("%1 could not be started").arg(QString::fromStdString(application.id))};
  return {true, {}};
}

}  // namespace vesk
