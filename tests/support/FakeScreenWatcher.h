#pragma once
#include <functional>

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

}  // namespace vesk::test
