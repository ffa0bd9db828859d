#include <QApplication>

#include <cstdlib>

#include "App/AppDelegate.h"
#include "Platform/Log.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/SingleInstance.h"
#include "PlatformUI/TerminationSignals.h"

namespace {

// Without a display the app still runs its loops, hook upkeep and snapshot writing.
void chooseOffscreenWithoutDisplay() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace

int main(int argc, char** argv) {
  chooseOffscreenWithoutDisplay();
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

  vesk::TerminationSignals::route(app);
  vesk::AppDelegate delegate;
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
