/*
 * Joins two screen watchers into one that counts as asleep while at least one of them reports
 * sleep. Each reports into its own flag, and update() passes on only changes of the combined
 * state.
 */
#include "PlatformUI/EitherScreenWatcher.h"

namespace vesk {

EitherScreenWatcher::EitherScreenWatcher(std::unique_ptr<ScreenWatcher> first, std::unique_ptr<ScreenWatcher> second)
    : first_(std::move(first)), second_(std::move(second)) {}

EitherScreenWatcher::~EitherScreenWatcher() { stop(); }

void EitherScreenWatcher::start(std::function<void()> didSleep, std::function<void()> didWake) {
  if (started_) return;
  // Set before the watchers start, because update() ignores reports while it is false.
  started_ = true;
  didSleep_ = std::move(didSleep);
  didWake_ = std::move(didWake);
  first_->start([this] { firstAsleep_ = true, update(); }, [this] { firstAsleep_ = false, update(); });
  second_->start([this] { secondAsleep_ = true, update(); }, [this] { secondAsleep_ = false, update(); });
}

void EitherScreenWatcher::stop() {
  if (!started_) return;
  started_ = false;
  first_->stop();
  second_->stop();
  // Clears the state without calling didWake_, so a later start() begins as awake.
  firstAsleep_ = secondAsleep_ = asleep_ = false;
}

void EitherScreenWatcher::update() {
  const bool asleep = firstAsleep_ || secondAsleep_;
  // If both fall asleep, didSleep_ runs once; didWake_ waits until both are awake.
  if (!started_ || asleep == asleep_) return;
  asleep_ = asleep;
  if (asleep && didSleep_) didSleep_();
  if (!asleep && didWake_) didWake_();
}

}  // namespace vesk
