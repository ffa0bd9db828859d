#include "PlatformUI/Scheduler.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vesk {

Scheduler& Scheduler::main() {
  static QtScheduler scheduler;
  return scheduler;
}

namespace {

class BootTimer final : public Scheduler::Timer {
 public:
  BootTimer(Scheduler::Duration delay, std::function<void()> task) : state_(std::make_shared<State>()) {
    state_->task = std::move(task);
    fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    const auto ns = std::max<long long>(delay.count(), 1);  // zero would disarm the timer
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    timerfd_settime(fd_, 0, &spec, nullptr);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                     [fd = fd_, notifier = notifier_, state = state_] {
                       uint64_t expirations = 0;
                       [[maybe_unused]] auto n = ::read(fd, &expirations, sizeof expirations);
                       notifier->setEnabled(false);
                       auto due = std::move(state->task);
                       state->task = nullptr;
                       // The task may destroy this timer; nothing here is touched after it.
                       if (due) due();
                     });
  }

  ~BootTimer() override {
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

// ---- ManualScheduler

struct ManualScheduler::Entry {
  Clock::Instant deadline;
  unsigned long long sequence;
  std::function<void()> task;
  bool cancelled = false;
};

namespace {
class ManualTimer final : public Scheduler::Timer {
 public:
  explicit ManualTimer(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~ManualTimer() override { cancel_(); }

 private:
  std::function<void()> cancel_;
};
}  // namespace

ManualScheduler::ManualScheduler(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

std::unique_ptr<Scheduler::Timer> ManualScheduler::schedule(Duration delay, Duration tolerance,
                                                            std::function<void()> task) {
  requests_.push_back({delay, tolerance});
  auto entry = std::make_shared<Entry>(
      Entry{clock_->continuous() + std::max(delay, Duration::zero()), sequence_++, std::move(task)});
  entries_.push_back(entry);
  std::weak_ptr<Entry> weak = entry;
  return std::make_unique<ManualTimer>([weak] {
    if (auto e = weak.lock()) {
      e->cancelled = true;
      e->task = nullptr;
    }
  });
}

void ManualScheduler::prune() const {
  std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
}

std::shared_ptr<ManualScheduler::Entry> ManualScheduler::nextDue(Clock::Instant limit) {
  prune();
  auto it = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a->deadline != b->deadline ? a->deadline < b->deadline : a->sequence < b->sequence;
  });
  if (it == entries_.end() || (*it)->deadline > limit) return nullptr;
  auto entry = *it;
  entries_.erase(it);
  return entry;
}

void ManualScheduler::advance(Duration by) {
  const auto target = clock_->continuous() + by;
  while (auto entry = nextDue(target)) {
    clock_->advance(std::max(entry->deadline - clock_->continuous(), Duration::zero()));
    if (auto due = std::move(entry->task)) due();
  }
  clock_->advance(std::max(target - clock_->continuous(), Duration::zero()));
}

bool ManualScheduler::runNext() {
  auto entry = nextDue(Clock::Instant::max());
  if (!entry) return false;
  clock_->advance(std::max(entry->deadline - clock_->continuous(), Duration::zero()));
  if (auto due = std::move(entry->task)) due();
  return true;
}

std::size_t ManualScheduler::pendingCount() const {
  prune();
  return entries_.size();
}

std::optional<Scheduler::Duration> ManualScheduler::nextDelay() const {
  prune();
  if (entries_.empty()) return std::nullopt;
  auto earliest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
  return std::max((*earliest)->deadline - clock_->continuous(), Duration::zero());
}

}  // namespace vesk
