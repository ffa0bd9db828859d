#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>

#include "App/AppDelegate.h"
#include "Platform/Log.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/SingleInstance.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the app through the event loop, so everything stops in order.
void routeTerminationSignals(QApplication& app) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte;
    [[maybe_unused]] const auto got = read(signalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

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

  routeTerminationSignals(app);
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
