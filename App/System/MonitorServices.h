#pragma once
#include <functional>

#include "Core/System/HardwareInfo.h"
#include "Core/System/SampleRequest.h"
#include "Core/System/SystemReading.h"

namespace vesk {

// What the system monitor needs from outside the main thread. Every callback is delivered on
// the main thread; an implementation may deliver after its owner stopped it, so callers guard.

// Samples off the main thread, one request at a time in order.
class SamplingService {
 public:
  virtual ~SamplingService() = default;
  virtual void sample(SampleRequest request, std::function<void(SystemReading)> done) = 0;
};

// Whether any screen is awake. Without a desktop service to ask, the screens count as awake
// and no change is ever reported.
class ScreenWatcher {
 public:
  virtual ~ScreenWatcher() = default;
  virtual void start(std::function<void()> didSleep, std::function<void()> didWake) = 0;
  virtual void stop() = 0;
};

// Whether the network path is usable. Without a service to ask, the link counts as up.
class LinkWatcher {
 public:
  virtual ~LinkWatcher() = default;
  // `changed` may be called with the current state soon after start.
  virtual void start(std::function<void(bool online)> changed) = 0;
  virtual void stop() = 0;
};

// Reads the hardware facts off the main thread.
class HardwareLoader {
 public:
  virtual ~HardwareLoader() = default;
  virtual void load(std::function<void(HardwareInfo)> done) = 0;
};

}  // namespace vesk
