#pragma once
// The system monitor of this machine, but with its screen watcher on a bus of the test's own:
// a "screens asleep" signal another test sends on the shared session bus would stop its
// sampling, and the test would wait for a sample that never comes.
#include <memory>

#include "App/System/SystemMonitor.h"
#include "PlatformUI/DBusScreenWatcher.h"
#include "tests/support/QtTestApp.h"

namespace vesk::test {

class PrivateScreens {
 public:
  SystemMonitor::Dependencies monitorDependencies() {
    auto dependencies = SystemMonitor::Dependencies::forThisMachine(Scheduler::main());
    // The bus stands in for both the session bus and the system bus: nobody sends on it.
    dependencies.screens = std::make_unique<DBusScreenWatcher>(bus_.connect(), bus_.connect());
    return dependencies;
  }

 private:
  PrivateBus bus_;
};

}  // namespace vesk::test
