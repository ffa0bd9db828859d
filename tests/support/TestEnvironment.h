#pragma once
// For tests of the app's features; header-only because the support library has no Qt.
#include <QDBusConnection>

#include <memory>
#include <string>
#include <vector>

#include "App/AppEnvironment.h"
#include "Core/Cleanup/MoveLock.h"
#include "Platform/Defaults.h"
#include "PlatformUI/PowerProfileWatcher.h"
#include "PlatformUI/SharedScreenWatcher.h"
#include "PlatformUI/TrayHost.h"
#include "PlatformUI/Workspace.h"
#include "tests/support/FakeApplicationCatalog.h"
#include "tests/support/FakeFileRevealer.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempHome.h"

namespace vesk::test {

// The app's environment made of the fakes: both settings suites in a temporary home, a manual
// clock and scheduler, a desktop whose applications the test sets and whose starts it records,
// recorded notifications, file manager and widget reloads, no power-profiles daemon, no tray,
// and the machine's sleep and the screen saver as fakes the test puts to sleep and wakes.
struct TestEnvironment {
  const bool qt = (qtApp(), true);  // before the first Qt object
  TempHome home;
  Defaults defaults{home.root() / "config/defaults.json"};
  Defaults shared{home.root() / "container/defaults.json"};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ManualScheduler scheduler{clock};
  std::shared_ptr<FakeApplicationCatalog> catalog = std::make_shared<FakeApplicationCatalog>();
  std::vector<QStringList> started;  // program first
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<FakeFileRevealer> revealer = std::make_shared<FakeFileRevealer>();
  std::vector<std::string> reloads, immediateReloads;  // widget kinds
  // Owned by the environment's shared watchers.
  FakeScreenWatcher* machineSleep = new FakeScreenWatcher;
  FakeScreenWatcher* screenSaver = new FakeScreenWatcher;
  AppEnvironment environment{
      .defaults = defaults,
      .sharedDefaults = &shared,
      .clock = clock,
      .scheduler = scheduler,
      .workspace = std::make_shared<Workspace>(Workspace::Dependencies{
          catalog,
          [this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
            return true;
          }}),
      .notifier = notifier,
      .fileRevealer = revealer,
      .powerProfile = std::make_shared<PowerProfileWatcher>(
          QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("vesk-test-no-power"))),
      .moveLock = std::make_shared<MoveLock>(),
      .trayHost = std::make_shared<TrayHost>(scheduler, [] { return false; }),
      .reloadWidgets = [this](const std::string& kind) { reloads.push_back(kind); },
      .reloadWidgetsNow = [this](const std::string& kind) { immediateReloads.push_back(kind); },
      .executable = home.root() / "bin/vesk",
      .installed = false,
      .machineSleep = std::make_shared<SharedScreenWatcher>(std::unique_ptr<ScreenWatcher>(machineSleep)),
      .screenSaver = std::make_shared<SharedScreenWatcher>(std::unique_ptr<ScreenWatcher>(screenSaver))};
};

}  // namespace vesk::test
