/*
 * Drives refresh passes from three sources, the periodic loop, direct calls and wake-ups, which
 * all go through refresh(). That lets one pass run at a time and folds calls made meanwhile into a
 * single follow-up pass. Results replace the observable snapshot, which signals the views. The
 * state has no lock, so everything here belongs on one thread.
 */
#include "App/Providers/UsageRefreshService.h"

#include <QPointer>

#include "App/Providers/UsageRefresher.h"
#include "Core/Usage/SnapshotStore.h"

namespace vesk {

UsageRefreshService::Dependencies UsageRefreshService::Dependencies::forThisMachine(
    std::shared_ptr<UsageRefresher> refresher, Scheduler& scheduler) {
  Dependencies deps;
  deps.scheduler = &scheduler;
  deps.loadSnapshot = [] { return SnapshotStore::load(); };
  deps.refresh = [refresher = std::move(refresher)](std::function<void(std::optional<UsageSnapshot>)> done) {
    refresher->refreshAsync(std::move(done));
  };
  return deps;
}

UsageRefreshService::UsageRefreshService(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      snapshot_(deps_.loadSnapshot ? deps_.loadSnapshot() : std::nullopt, [this] { emit snapshotChanged(); }),
      isRefreshing_(false, [this] { emit refreshingChanged(); }) {}

UsageRefreshService::~UsageRefreshService() = default;

void UsageRefreshService::start() {
  if (loop_) return;
  loop_ = std::make_unique<PeriodicTask>(*deps_.scheduler, kRefreshInterval, Scheduler::Duration::zero(),
                                         [this](Done done) { runLoopPass(std::move(done)); });
  loop_->start();
  observingWake_ = true;
}

void UsageRefreshService::stop() {
  if (loop_) loop_->stop();
  loop_.reset();
  observingWake_ = false;
  wakeTimers_.clear();
}

void UsageRefreshService::setSuspended(bool suspended) {
  if (suspended) stop();
}

// If a refresh is already running, refresh() calls back at once, so afterPass then starts without
// waiting for that refresh to end.
void UsageRefreshService::runLoopPass(Done done) {
  QPointer<UsageRefreshService> self(this);
  refresh([self, done = std::move(done)] {
    if (!self || !self->deps_.afterPass) return done();
    self->deps_.afterPass(done);
  });
}

void UsageRefreshService::refresh(Done done) {
  if (isRefreshing_) {
    refreshRequested_ = true;
    if (done) done();
    return;
  }
  isRefreshing_ = true;
  refreshPass(std::move(done));
}

// The flag is cleared before the pass starts, so a request arriving during it is seen by finish.
// Three calls during one pass set the same flag and cause one more pass, and the first caller's
// done waits until no further pass is requested.
void UsageRefreshService::refreshPass(Done done) {
  refreshRequested_ = false;
  auto finish = [this, done = std::move(done)]() mutable {
    if (refreshRequested_) {
      refreshPass(std::move(done));
      return;
    }
    isRefreshing_ = false;
    if (done) done();
  };
  if (!deps_.refresh) {
    finish();
    return;
  }
  QPointer<UsageRefreshService> self(this);
  deps_.refresh([self, finish = std::move(finish)](std::optional<UsageSnapshot> snapshot) mutable {
    // finish holds a plain this, so it must not run once the service is gone.
    if (!self) return;
    // A pass without a result keeps the previous snapshot.
    if (snapshot) self->snapshot_ = std::move(snapshot);
    finish();
  });
}

void UsageRefreshService::refreshIfOutdated(Done done) {
  const auto now = deps_.scheduler->clock().now();
  // The minimum date stands for "never read": no snapshot, no providers, or one provider without a
  // date. It is tested before the subtraction below, which could overflow with it. With readings
  // 130 and 40 seconds old, the oldest gives 130 >= 120, so a refresh starts.
  auto oldest = Clock::Date::min();
  if (snapshot_.get() && !snapshot_.get()->providers.empty()) {
    oldest = Clock::Date::max();
    for (const auto& usage : snapshot_.get()->providers)
      oldest = std::min(oldest, usage.updatedAt.value_or(Clock::Date::min()));
  }
  const bool outdated = oldest == Clock::Date::min() ||
                        std::chrono::duration<double>(now - oldest).count() >= static_cast<double>(kRefreshInterval.count());
  if (outdated) {
    refresh(std::move(done));
  } else if (done) {
    done();
  }
}

void UsageRefreshService::handleWake() {
  if (!observingWake_) return;
  QPointer<UsageRefreshService> self(this);
  // An empty entry goes in first so the callback can capture its own position before the timer
  // exists. List iterators stay valid while other wake-ups add or remove entries.
  wakeTimers_.push_front(nullptr);
  auto slot = wakeTimers_.begin();
  *slot = deps_.scheduler->schedule(kWakeDelay, Scheduler::Duration::zero(), [self, slot] {
    if (!self) return;
    // The scheduler keeps the running call alive; dropping our handle only forgets it.
    self->wakeTimers_.erase(slot);
    self->refreshIfOutdated();
  });
}

}  // namespace vesk
