#include "App/System/LinuxMonitorServices.h"


#include "Core/System/HardwareInfoReader.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

QueuedSampler::QueuedSampler(std::unique_ptr<SystemSampler> sampler) : sampler_(std::move(sampler)) {}

void QueuedSampler::sample(SampleRequest request, std::function<void(SystemReading)> done) {
  queue_.async([sampler = sampler_, request, done = std::move(done)](std::stop_token) mutable {
    SystemReading reading = sampler->sample(request);
    MainThread::post([done = std::move(done), reading = std::move(reading)] { done(reading); });
  });
}

void PoolHardwareLoader::load(std::function<void(HardwareInfo)> done) {
  work_.run(nullptr, [](std::stop_token) { return HardwareInfoReader::read(); },
            [done = std::move(done)](HardwareInfo info) { done(std::move(info)); });
}

}  // namespace vesk
