#include "App/System/ProcessFeed.h"

#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

std::chrono::seconds ProcessFeed::pause(SystemMetric metric) {
  // The network list is empty on Linux and needs no tool run: pause as for the others rather
  // than spinning.
  return metric == SystemMetric::memory ? std::chrono::seconds(5) : std::chrono::seconds(2);
}

ProcessFeed::Maker ProcessFeed::forThisMachine(Scheduler& scheduler) {
  return [&scheduler](SystemMetric metric) {
    return std::make_unique<ProcessFeed>(
        metric, std::make_unique<TopProcessesSampler>(TopProcessesSampler::Dependencies::forThisMachine()), scheduler);
  };
}

ProcessFeed::ProcessFeed(SystemMetric metric, std::unique_ptr<TopProcessesSampler> sampler, Scheduler& scheduler,
                         QObject* parent)
    : QObject(parent),
      metric_(metric),
      processes_(std::nullopt, [this] { emit processesChanged(); }),
      scheduler_(scheduler),
      sampler_(std::move(sampler)) {
  makeLoop();
}

void ProcessFeed::makeLoop() {
  loop_ = std::make_unique<PeriodicTask>(
      scheduler_, pause(metric_), Scheduler::Duration::zero(), [this](PeriodicTask::Done done) {
        const auto generation = generation_;
        pass_ = work_.run(
            this,
            [sampler = sampler_.get(), metric = metric_](std::stop_token stop) { return sampler->list(metric, stop); },
            [this, generation, done](std::vector<ProcessUsage> list) {
              if (generation_ == generation) processes_ = std::move(list);
              done();
            });
      });
}

ProcessFeed::~ProcessFeed() = default;

void ProcessFeed::run() { loop_->start(); }

void ProcessFeed::cancel() {
  ++generation_;
  pass_.cancel();
  // A pass dropped before it began never reports back: a fresh loop does not wait for it.
  makeLoop();
}

bool ProcessFeed::isRunning() const { return loop_->isRunning(); }

}  // namespace vesk
