#include "App/System/ProcessFeed.h"


#include "Platform/SerialQueue.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

// What a pass on the worker thread shares with the feed: the sampler, and a generation that
// tells a finished pass whether its loop was cancelled meanwhile.
struct ProcessFeed::Shared {
  std::unique_ptr<TopProcessesSampler> sampler;
  unsigned long long generation = 0;  // main thread only
};

std::chrono::seconds ProcessFeed::pause(SystemMetric metric) {
  // The network list is empty on Linux and needs no tool run: pause as for the others rather
  // than spinning.
  return metric == SystemMetric::memory ? std::chrono::seconds(5) : std::chrono::seconds(2);
}

ProcessFeed::ProcessFeed(SystemMetric metric, QObject* parent)
    : ProcessFeed(metric, std::make_unique<TopProcessesSampler>(), Scheduler::main(), parent) {}

ProcessFeed::ProcessFeed(SystemMetric metric, std::unique_ptr<TopProcessesSampler> sampler, Scheduler& scheduler,
                         QObject* parent)
    : QObject(parent),
      metric_(metric),
      processes_(std::nullopt, [this] { emit processesChanged(); }),
      scheduler_(scheduler),
      shared_(std::make_shared<Shared>()),
      queue_(std::make_unique<SerialQueue>("app.halvendrik.Vesk.processes")) {
  shared_->sampler = std::move(sampler);
  makeLoop();
}

void ProcessFeed::makeLoop() {
  std::weak_ptr<Shared> weakShared = shared_;
  loop_ = std::make_unique<PeriodicTask>(
      scheduler_, pause(metric_), Scheduler::Duration::zero(), [this, weakShared](PeriodicTask::Done done) {
        const auto generation = shared_->generation;
        auto shared = shared_;  // the worker keeps the sampler alive while it measures
        pass_ = queue_->async([this, weakShared, shared, generation, done, metric = metric_](std::stop_token stop) {
          auto list = shared->sampler->list(metric, stop);
          // Shared lives exactly as long as the feed, so `this` is valid whenever it is.
          MainThread::post(weakShared, [this, generation, done, list = std::move(list)](Shared& self) mutable {
            if (self.generation == generation) processes_ = std::move(list);
            done();
          });
        });
      });
}

ProcessFeed::~ProcessFeed() {
  loop_.reset();
  queue_.reset();  // cancels a pass in flight and waits for it
}

void ProcessFeed::run() { loop_->start(); }

void ProcessFeed::cancel() {
  ++shared_->generation;
  pass_.cancel();
  // A pass dropped before it began never reports back: a fresh loop does not wait for it.
  makeLoop();
}

bool ProcessFeed::isRunning() const { return loop_->isRunning(); }

}  // namespace vesk
