/*
 * Passes each sampling or hardware request to a BackgroundWork, as a job that produces the value
 * and a callback that receives it.
 */
#include "App/System/LinuxMonitorServices.h"

#include "Core/System/HardwareInfoReader.h"

namespace vesk {

QueuedSampler::QueuedSampler(std::unique_ptr<SystemSampler> sampler) : sampler_(std::move(sampler)) {}

void QueuedSampler::sample(SampleRequest request, std::function<void(SystemReading)> done) {
  // The job holds its own shared reference to the sampler, so the sampler lives as long as the job
  // does. The stop token is ignored: a started sample runs to its end.
  work_.run(nullptr, [sampler = sampler_, request](std::stop_token) { return sampler->sample(request); },
            std::move(done));
}

void QueuedSampler::findUnavailable(std::function<void(std::set<SystemMetric>)> done) {
  work_.run(nullptr, [sampler = sampler_](std::stop_token) { return sampler->unavailableMetrics(); }, std::move(done));
}

void PoolHardwareLoader::load(std::function<void(HardwareInfo)> done) {
  work_.run(nullptr, [](std::stop_token) { return HardwareInfoReader::read(); },
            [done = std::move(done)](HardwareInfo info) { done(std::move(info)); });
}

}  // namespace vesk
