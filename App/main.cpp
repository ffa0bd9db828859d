#include <QApplication>

#include <cstdlib>
#include <exception>
#include <string>

#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/ProgramInfo.h"
#include "PlatformUI/DisplayPlatform.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/SingleInstance.h"
#include "PlatformUI/TerminationSignals.h"

namespace {

constexpr const char* kHelp =
    "Usage: vesk [LINK...]\n"
    "\n"
    "Vesk shows the processor, graphics, memory, disk, network and temperature of this machine and\n"
    "the Claude Code and Codex limits in the desktop's tray. Started again while it runs, it hands\n"
    "its links (vesk://session?provider=...&id=..., vesk://new?provider=claude|codex) to the\n"
    "running Vesk; started again without links, it refreshes the limits.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

// Without a display the app still runs its loops, hook upkeep and snapshot writing.
void chooseOffscreenWithoutDisplay() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

vesk::Defaults* sharedSuite() {
  try {
    vesk::Paths::sharedContainer();
    return &vesk::Defaults::shared();
  } catch (const std::exception& error) {
    vesk::Log("app").error(std::string("The shared container is unavailable: ") + error.what());
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt, the bus or any file is touched.
  if (auto text = vesk::ProgramInfo::answer(argc, argv, "vesk", kHelp)) {
    vesk::ProgramInfo::print(*text);
    return 0;
  }
  chooseOffscreenWithoutDisplay();
  vesk::DisplayPlatform::choose();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vesk"));
  QApplication::setDesktopFileName(QStringLiteral("app.halvendrik.Vesk"));
  QApplication::setQuitOnLastWindowClosed(false);

  const QStringList urls = vesk::SingleInstance::launchUrls(QCoreApplication::arguments());

  vesk::SingleInstance instance;
  switch (instance.start(urls)) {
    case vesk::SingleInstance::Role::Forwarded: return 0;
    case vesk::SingleInstance::Role::NoAnswer:
      vesk::Log("app").error("Another Vesk is running but does not answer");
      return 1;
    case vesk::SingleInstance::Role::Primary:
    case vesk::SingleInstance::Role::Alone: break;
  }

  // Routed before anything starts and until the delegate is gone. A signal cannot be refused:
  // the event loop hands it to the quit path, which waits for a running file operation.
  vesk::AppDelegate* running = nullptr;
  vesk::TerminationSignals terminations([&running] {
    if (running) running->quitPath().request(vesk::QuitPath::Request::unattended);
  });
  // The one place the program's settings suites and main loop are taken; everything else is
  // handed them through the environment.
  vesk::AppDelegate delegate(
      vesk::AppEnvironment::forThisMachine(vesk::Defaults::standard(), sharedSuite(), vesk::Scheduler::main()));
  running = &delegate;
  QObject::connect(&instance, &vesk::SingleInstance::urlsReceived, &delegate,
                   [&delegate](const QStringList& received) { delegate.open(received); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
  // Once the event loop runs.
  vesk::MainThread::post(&delegate, [&delegate, urls] {
    delegate.applicationDidFinishLaunching();
    if (!urls.isEmpty()) delegate.open(urls);
  });
  return app.exec();
}
