#pragma once
#include <memory>

#include "PlatformUI/ScreenWatcher.h"

namespace vesk {

// The screens asleep while either of two watchers says so (the machine's sleep and the screen
// saver), awake again once both have ended; available when either is. Main thread only.
class EitherScreenWatcher final : public ScreenWatcher {
 public:
  EitherScreenWatcher(std::unique_ptr<ScreenWatcher> first, std::unique_ptr<ScreenWatcher> second);
  ~EitherScreenWatcher() override;

  bool isAvailable() const override { return first_->isAvailable() || second_->isAvailable(); }
  void start(std::function<void()> didSleep, std::function<void()> didWake) override;
  void stop() override;

 private:
  void update();
  std::unique_ptr<ScreenWatcher> first_, second_;
  std::function<void()> didSleep_, didWake_;
  bool firstAsleep_ = false, secondAsleep_ = false, asleep_ = false, started_ = false;
};

}  // namespace vesk
