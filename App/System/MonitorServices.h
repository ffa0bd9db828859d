#pragma once
#include <functional>
#include <set>

#include "Core/System/HardwareInfo.h"
#include "Core/System/SampleRequest.h"
#include "Core/System/SystemReading.h"
#include "PlatformUI/LinkWatcher.h"
#include "PlatformUI/ScreenWatcher.h"

namespace vesk {

// What the system monitor needs from outside the main thread. Every callback is delivered on
// the main thread; an implementation may deliver after its owner stopped it, so callers guard.

// Samples off the main thread, one request at a time in order.
class SamplingService {
 public:
  virtual ~SamplingService() = default;
  virtual void sample(SampleRequest request, std::function<void(SystemReading)> done) = 0;
  // The metrics this machine has no source for at all (SystemSampler::unavailableMetrics).
  virtual void findUnavailable(std::function<void(std::set<SystemMetric>)> done) = 0;
};

// Reads the hardware facts off the main thread.
class HardwareLoader {
 public:
  virtual ~HardwareLoader() = default;
  virtual void load(std::function<void(HardwareInfo)> done) = 0;
};

}  // namespace vesk
