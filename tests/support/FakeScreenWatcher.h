#pragma once
#include <functional>
#include <memory>

#include "PlatformUI/ScreenWatcher.h"

namespace vesk::test {

// Records starts; the test puts the screens to sleep and wakes them through the callbacks.
struct FakeScreenWatcher final : ScreenWatcher {
  bool available = true;
  int starts = 0;
  std::function<void()> didSleep, didWake;

  bool isAvailable() const override { return available; }
  void start(std::function<void()> sleep, std::function<void()> wake) override {
    ++starts;
    didSleep = std::move(sleep);
    didWake = std::move(wake);
  }
  void stop() override { didSleep = didWake = nullptr; }
};

// Gives a monitor's dependencies fakes for the machine's sleep (`systemSleep`) and the screens'
// (`displaySleep`), and points `system` and `display` at them.
template <class Dependencies>
void installSleepWatchers(Dependencies& deps, FakeScreenWatcher*& system, FakeScreenWatcher*& display) {
  auto systemWatcher = std::make_unique<FakeScreenWatcher>();
  auto displayWatcher = std::make_unique<FakeScreenWatcher>();
  system = systemWatcher.get();
  display = displayWatcher.get();
  deps.systemSleep = std::move(systemWatcher);
  deps.displaySleep = std::move(displayWatcher);
}

}  // namespace vesk::test
