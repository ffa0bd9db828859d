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
    // Every source present, at once; kept so a test can answer again (QuietMonitor::lacks).
    std::function<void(std::set<SystemMetric>)> answer;
    void findUnavailable(std::function<void(std::set<SystemMetric>)> done) override {
      answer = std::move(done);
      answer({});
    }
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
    auto sampler = std::make_unique<SilentSampler>();
    sampler_ = sampler.get();
    services.sampler = std::move(sampler);
    services.hardware = std::make_unique<SilentHardware>();
    monitor = std::make_unique<SystemMonitor>(defaults, std::move(services));
    QObject::connect(monitor.get(), &SystemMonitor::readyDetailsChanged, [this] { ++closes; });
  }

  // The sampler answers that this machine has no source for `metrics`.
  void lacks(std::set<SystemMetric> metrics) { sampler_->answer(std::move(metrics)); }

 private:
  SilentSampler* sampler_ = nullptr;
};

}  // namespace vesk::test
