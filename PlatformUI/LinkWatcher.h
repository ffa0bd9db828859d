#pragma once
#include <functional>

namespace vesk {

// Whether the machine has a usable network path. Where changes cannot be watched
// (isAvailable() false) the link counts as up. Callbacks run on the main thread.
class LinkWatcher {
 public:
  virtual ~LinkWatcher() = default;
  virtual bool isAvailable() const = 0;
  // `changed` is called with the current state soon after start, then after every change.
  virtual void start(std::function<void(bool online)> changed) = 0;
  virtual void stop() = 0;
};

}  // namespace vesk
