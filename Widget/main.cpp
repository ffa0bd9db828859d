/*
 * Starts the widget host process and connects it to the desktop. It answers the help and version
 * options first, then hands over to a host that already runs, and only then builds its own
 * WidgetHost from the real stores, scheduler and desktop services. Reload signals and later starts
 * reach that one host object through the event loop.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QScreen>

#include "Core/Usage/SnapshotStore.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/ProgramInfo.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/DisplayPlatform.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/SingleInstance.h"
#include "PlatformUI/TerminationSignals.h"
#include "PlatformUI/WidgetReloadListener.h"
#include "PlatformUI/Workspace.h"
#include "Widget/WidgetHost.h"
#include "Widget/WidgetHostStore.h"

namespace {

// Given by the autostart entry: at login the host only restores the widgets (and ends when there
// are none); started by hand it opens the chooser.
constexpr const char* kAutostartArgument = "--autostart";

// Turns an exception from either call into null, so the caller tests a pointer. The result of
// sharedContainer() is not used; the call comes first so that its failure returns before
// Defaults::shared() is reached.
vesk::Defaults* sharedSuite() {
  try {
    vesk::Paths::sharedContainer();
    return &vesk::Defaults::shared();
  } catch (const std::exception&) {
    return nullptr;
  }
}

constexpr const char* kHelp =
    "Usage: vesk-widgets [--autostart]\n"
    "\n"
    "Shows Vesk's desktop widgets (AI limits, AI sessions, websites) as small windows on the\n"
    "desktop. Started by hand it opens the widget chooser; a second start hands over to the\n"
    "running host.\n"
    "\n"
    "  --autostart  only restore the stored widgets (at login)\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before QApplication exists, so these options need no display.
  if (auto text = vesk::ProgramInfo::answer(argc, argv, "vesk-widgets", kHelp)) {
    vesk::ProgramInfo::print(*text);
    return 0;
  }
  // Widgets stay where the user put them only where the compositor honours a window's place.
  vesk::DisplayPlatform::choose();
  // Qt picks its platform plugin while this object is built, so a choice made later would have no
  // effect.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vesk Widgets"));
  QApplication::setDesktopFileName(QStringLiteral("app.halvendrik.Vesk.Widgets"));
  // Closing the chooser while no widget is shown must not end the process by itself; deps.quit and
  // the termination signals do that.
  QApplication::setQuitOnLastWindowClosed(false);
  const bool autostart = QCoreApplication::arguments().contains(QString::fromLatin1(kAutostartArgument));

  // A second start hands over to the host that owns the name and ends.
  vesk::SingleInstance instance(QDBusConnection::sessionBus(),
                                QString::fromLatin1(vesk::WidgetReload::kHostServiceName));
  // Handing over counts as success and exits with 0, a host that does not answer gives 1. Only
  // Primary and Alone go on to build a host.
  switch (instance.start({})) {
    case vesk::SingleInstance::Role::Forwarded: return 0;
    case vesk::SingleInstance::Role::NoAnswer:
      vesk::Log("widgets").error("Another widget host is running but does not answer");
      return 1;
    case vesk::SingleInstance::Role::Primary:
    case vesk::SingleInstance::Role::Alone: break;
  }
  vesk::TerminationSignals terminations([] { QCoreApplication::quit(); });

  vesk::WidgetHost::Dependencies deps;
  deps.scheduler = &vesk::Scheduler::main();
  deps.storeFile = vesk::WidgetHostStore::fileURL();
  // Passed as a function and not as its result, so the suite is looked up when the host asks for
  // it.
  deps.sharedSuite = sharedSuite;
  deps.loadSnapshot = [] { return vesk::SnapshotStore::load(); };
  deps.loadWebsites = [] { return vesk::WebsitesSnapshotStore::load(); };
  deps.openLink = [](const vesk::Url& url) {
    // The desktop's opener hands vesk: links to the app's link handler.
    if (!vesk::Workspace::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url.toString())}))
      vesk::Log("widgets").error("Could not open a widget link");
  };
  deps.quit = [] { QCoreApplication::quit(); };
  deps.workArea = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // primaryScreen() is null while no screen is connected; a fixed area then stands in.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  };
  vesk::WidgetHost host(std::move(deps));

  // Declared after the host it captures: locals are destroyed in reverse order, so the listener
  // goes first.
  vesk::WidgetReloadListener reloads(QDBusConnection::sessionBus(),
                                     [&host](const std::string& kind) { host.reload(kind); });
  // The instance outlives the host, so the host is given as context and the connection ends with
  // it.
  QObject::connect(&instance, &vesk::SingleInstance::urlsReceived, &host, [&host] { host.showChooser(); });
  // Posted so that it runs inside exec(): a quit() before the event loop starts would be lost. A
  // start by hand gives start(true, false), one at login start(false, true).
  vesk::MainThread::post(&host, [&host, autostart] { host.start(!autostart, autostart); });
  return app.exec();
}
