#pragma once
#include <memory>

#include "App/System/MonitorServices.h"
#include "App/System/SystemSampler.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

// Runs the sampler on its own worker and hands readings back to the main thread.
class QueuedSampler final : public SamplingService {
 public:
  explicit QueuedSampler(std::unique_ptr<SystemSampler> sampler);
  void sample(SampleRequest request, std::function<void(SystemReading)> done) override;
  void findUnavailable(std::function<void(std::set<SystemMetric>)> done) override;

 private:
  std::shared_ptr<SystemSampler> sampler_;
  BackgroundWork work_{"app.halvendrik.Vesk.system-sampler"};  // destroyed (joined) first
};

// Reads the hardware facts off the main thread.
class PoolHardwareLoader final : public HardwareLoader {
 public:
  void load(std::function<void(HardwareInfo)> done) override;

 private:
  BackgroundWork work_{"app.halvendrik.Vesk.hardware"};
};

}  // namespace vesk
