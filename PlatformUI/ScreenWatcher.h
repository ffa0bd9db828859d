#pragma once
#include <functional>

namespace vesk {

// Whether any screen is awake: a screen saver or the machine going to sleep puts them to sleep.
// Without a desktop service to ask (isAvailable() false) the screens count as awake and no
// change is ever reported. Callbacks run on the main thread.
class ScreenWatcher {
 public:
  virtual ~ScreenWatcher() = default;
  virtual bool isAvailable() const = 0;
  virtual void start(std::function<void()> didSleep, std::function<void()> didWake) = 0;
  virtual void stop() = 0;
};

}  // namespace vesk
