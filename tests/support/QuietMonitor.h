#pragma once
// A real SystemMonitor whose services never answer, for tests of what the tray items and the
// detail popovers do around it: only what a test publishes or calls changes it.
#include <QObject>
#include <memory>

#include "App/System/SystemMonitor.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeLinkWatcher.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"

namespace vesk::test {

struct QuietMonitor {
  struct SilentSampler final : SamplingService {
    void sample(SampleRequest, std::function<void(SystemReading)>) override {}
  };
  struct SilentHardware final : HardwareLoader {
    void load(std::function<void(HardwareInfo)>) override {}
  };

  TempHome home;
  Defaults defaults{home.root() / "config/defaults.json"};
  ManualScheduler scheduler;
  std::unique_ptr<SystemMonitor> monitor;
  // detailDidClose is the only thing that changes readyDetails while nothing samples.
  int closes = 0;

  QuietMonitor() {
    SystemMonitor::Dependencies services;
    services.scheduler = &scheduler;
    services.screens = std::make_unique<FakeScreenWatcher>();
    services.link = std::make_unique<FakeLinkWatcher>();
    services.sampler = std::make_unique<SilentSampler>();
    services.hardware = std::make_unique<SilentHardware>();
    monitor = std::make_unique<SystemMonitor>(defaults, std::move(services));
    QObject::connect(monitor.get(), &SystemMonitor::readyDetailsChanged, [this] { ++closes; });
  }
};

}  // namespace vesk::test
