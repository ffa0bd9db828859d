/*
 * Runs each scheduled task from a timerfd of its own, which a socket notifier watches in the Qt
 * event loop. The task sits in a state shared by the timer and the notifier's callback, so the
 * timer can be destroyed at any moment, even by its own task.
 */
#include "PlatformUI/Scheduler.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vesk {

Scheduler& Scheduler::main() {
  static QtScheduler scheduler(std::make_shared<SystemClock>());
  return scheduler;
}

namespace {

class BootTimer final : public Scheduler::Timer {
 public:
  BootTimer(Scheduler::Duration delay, std::function<void()> task) : state_(std::make_shared<State>()) {
    state_->task = std::move(task);
    fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    // A negative delay also becomes 1 ns and fires as soon as the event loop gets to it.
    const auto ns = std::max<long long>(delay.count(), 1);  // zero would disarm the timer
    itimerspec spec{};
    // A delay of 1,500,000,000 ns splits into 1 s and 500,000,000 ns; tv_nsec must stay below one
    // second.
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    timerfd_settime(fd_, 0, &spec, nullptr);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    // The lambda captures copies and not `this`, because the BootTimer may be gone before the
    // callback returns.
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                     [fd = fd_, notifier = notifier_, state = state_] {
                       uint64_t expirations = 0;
                       [[maybe_unused]] auto n = ::read(fd, &expirations, sizeof expirations);
                       notifier->setEnabled(false);
                       // Moved out before the call: the destructor clears state->task, which would
                       // otherwise destroy the function while it is running.
                       auto due = std::move(state->task);
                       state->task = nullptr;
                       // The task may destroy this timer; nothing here is touched after it.
                       if (due) due();
                     });
  }

  ~BootTimer() override {
    // An emptied task makes a callback that still arrives do nothing. The notifier is disabled
    // before the descriptor is closed, so the event loop does not watch a closed one.
    state_->task = nullptr;
    notifier_->setEnabled(false);
    notifier_->deleteLater();  // we may be inside its own signal
    ::close(fd_);
  }

 private:
  struct State {
    std::function<void()> task;
  };
  std::shared_ptr<State> state_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

QtScheduler::QtScheduler(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

std::unique_ptr<Scheduler::Timer> QtScheduler::schedule(Duration delay, Duration /*tolerance*/,
                                                        std::function<void()> task) {
  // The kernel's timer slack already coalesces; we fire at the deadline, inside any tolerance.
  return std::make_unique<BootTimer>(delay, std::move(task));
}

}  // namespace vesk
