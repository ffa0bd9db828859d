#include "App/AppEnvironment.h"

#include "Platform/Defaults.h"
#include "Platform/InstallLocation.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/DesktopApplicationCatalog.h"
#include "PlatformUI/DesktopFileRevealer.h"
#include "PlatformUI/DesktopNotifications.h"
#include "PlatformUI/PowerProfileWatcher.h"
#include "PlatformUI/TrayHost.h"
#include "Core/Cleanup/CleanupRegistry.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/SessionSignalBus.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

AppEnvironment AppEnvironment::forThisMachine(Defaults& defaults, Defaults* shared, Scheduler& scheduler) {
  auto workspace = std::make_shared<Workspace>(Workspace::forThisMachine(DesktopApplicationCatalog::forThisMachine()));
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
          scheduler,
          std::move(workspace),
          DesktopNotifications::forThisMachine(),
          std::make_shared<DesktopFileRevealer>(DesktopFileRevealer::forThisMachine()),
          std::move(profile),
          std::make_shared<CleanupRegistry>(),
          TrayHost::forThisMachine(scheduler),
          reloadAfterWrites,
          reloadNow,
          executable,
          InstallLocation::isInstalledPrefix(executable)};
}

}  // namespace vesk
