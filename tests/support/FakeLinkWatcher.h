#pragma once
#include <functional>

#include "PlatformUI/LinkWatcher.h"

namespace vesk::test {

// Holds the callback while started; the test reports link states through it.
struct FakeLinkWatcher final : LinkWatcher {
  bool available = true;
  std::function<void(bool)> changed;

  bool isAvailable() const override { return available; }
  void start(std::function<void(bool)> callback) override { changed = std::move(callback); }
  void stop() override { changed = nullptr; }
};

}  // namespace vesk::test
