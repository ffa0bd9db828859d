#include "App/AppEnvironment.h"

#include "Platform/Defaults.h"
#include "Platform/InstallLocation.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/DesktopApplicationCatalog.h"
#include "PlatformUI/DesktopFileRevealer.h"
#include "PlatformUI/DesktopNotifications.h"
#include "PlatformUI/PowerProfileWatcher.h"
#include "PlatformUI/TrayHost.h"
#include "Core/Cleanup/MoveLock.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/SessionSignalBus.h"
#include "PlatformUI/Workspace.h"

namespace vesk {
namespace {

Defaults* sharedSuite() {
  try {
    Paths::sharedContainer();
    return &Defaults::shared();
  } catch (const std::exception& error) {
    Log("app").error(std::string("The shared container is unavailable: ") + error.what());
    return nullptr;
  }
}

}  // namespace

AppEnvironment AppEnvironment::forThisMachine() {
  Defaults& defaults = Defaults::standard();
  auto workspace = std::make_shared<Workspace>(Workspace::forThisMachine(DesktopApplicationCatalog::forThisMachine()));
  Defaults* shared = sharedSuite();
  const auto executable = InstallLocation::executable();
  auto reloadNow = [bus = SessionSignalBus::forThisMachine()](const std::string& kind) {
    bus->emitSignal(WidgetReload::kObjectPath, WidgetReload::kInterface, WidgetReload::kMember, kind);
  };
  // The suite is written in the background; the flush waits for what was changed before it.
  auto reloadAfterWrites = [reloadNow, shared,
                            writes = std::make_shared<BackgroundWork>("app.halvendrik.Vesk.widget-reload")](
                               const std::string& kind) {
    writes->run(
        nullptr, [shared](std::stop_token) { if (shared) shared->flush(); }, [reloadNow, kind] { reloadNow(kind); });
  };
  std::shared_ptr<PowerProfileWatcher> profile = PowerProfileWatcher::forThisMachine();
  profile->start();
  return {defaults,
          shared,
          std::make_shared<SystemClock>(),
          Scheduler::main(),
          std::move(workspace),
          DesktopNotifications::forThisMachine(),
          std::make_shared<DesktopFileRevealer>(DesktopFileRevealer::forThisMachine()),
          std::move(profile),
          std::make_shared<MoveLock>(),
          TrayHost::forThisMachine(Scheduler::main()),
          reloadAfterWrites,
          reloadNow,
          executable,
          InstallLocation::isInstalledPrefix(executable)};
}

}  // namespace vesk
