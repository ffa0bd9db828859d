/*
 * Builds the shared environment of the features on a real desktop. Its main work is the two ways
 * to reload widgets: one sends a session bus signal at once, the other first flushes the shared
 * suite in the background and then sends the same signal. It also combines machine sleep and the
 * screen saver into one watcher for callers that care about either.
 */
#include "App/AppEnvironment.h"

#include "Platform/Defaults.h"
#include "Platform/InstallLocation.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/DBusScreenWatcher.h"
#include "PlatformUI/DesktopApplicationCatalog.h"
#include "PlatformUI/DesktopFileRevealer.h"
#include "PlatformUI/DesktopNotifications.h"
#include "PlatformUI/EitherScreenWatcher.h"
#include "PlatformUI/PowerProfileWatcher.h"
#include "PlatformUI/TrayHost.h"
#include "Core/Cleanup/MoveLock.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/SessionSignalBus.h"
#include "PlatformUI/SharedScreenWatcher.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

// Both suites and the scheduler are held by reference or pointer, so the caller must keep them
// alive longer than the environment and its copies.
AppEnvironment AppEnvironment::forThisMachine(Defaults& defaults, Defaults* shared, Scheduler& scheduler) {
  auto workspace = std::make_shared<Workspace>(Workspace::forThisMachine(DesktopApplicationCatalog::forThisMachine()));
  const auto executable = InstallLocation::executable();
  // The callback owns the bus connection object, so it keeps working after this function returns.
  auto reloadNow = [bus = SessionSignalBus::forThisMachine()](const std::string& kind) {
    bus->emitSignal(WidgetReload::kObjectPath, WidgetReload::kInterface, WidgetReload::kMember, kind);
  };
  // The suite is written in the background; the flush waits for what was changed before it.
  auto reloadAfterWrites = [reloadNow, shared,
                            writes = std::make_shared<BackgroundWork>("app.halvendrik.Vesk.widget-reload")](
                               const std::string& kind) {
    // The signal follows the flush, otherwise the widget host could read values from before the
    // change. Without a shared suite there is nothing to flush and the signal is still sent.
    writes->run(
        nullptr, [shared](std::stop_token) { if (shared) shared->flush(); }, [reloadNow, kind] { reloadNow(kind); });
  };
  std::shared_ptr<PowerProfileWatcher> profile = PowerProfileWatcher::forThisMachine();
  // Started here because the environment passes the watcher on as const, so the features can read
  // it but not start it.
  profile->start();
  return {.defaults = defaults,
          .sharedDefaults = shared,
          .clock = std::make_shared<SystemClock>(),
          .scheduler = scheduler,
          .workspace = std::move(workspace),
          .notifier = DesktopNotifications::forThisMachine(),
          .fileRevealer = std::make_shared<DesktopFileRevealer>(DesktopFileRevealer::forThisMachine()),
          .powerProfile = std::move(profile),
          .moveLock = std::make_shared<MoveLock>(),
          .trayHost = TrayHost::forThisMachine(scheduler),
          .reloadWidgets = reloadAfterWrites,
          .reloadWidgetsNow = reloadNow,
          .executable = executable,
          .installed = InstallLocation::isInstalledPrefix(executable),
          .machineSleep = std::make_shared<SharedScreenWatcher>(DBusScreenWatcher::forMachineSleep()),
          .screenSaver = std::make_shared<SharedScreenWatcher>(DBusScreenWatcher::forScreenSaver())};
}

// Each call makes a new watcher that belongs to the caller, on top of the two sources the
// environment shares.
std::unique_ptr<ScreenWatcher> AppEnvironment::screensAsleep() const {
  return std::make_unique<EitherScreenWatcher>(machineSleep->watch(), screenSaver->watch());
}

}  // namespace vesk
