/*
 * Runs scheduled tasks against a manual clock, on whichever thread calls advance() or runNext().
 * Deadlines are points on the continuous clock. The scheduler's list owns each entry, while the
 * timer handed to the caller has only a weak pointer and cancels the entry when destroyed.
 * Cancelled entries stay in the list until prune(), which runs before each search or count.
 */
#include "tests/support/ManualScheduler.h"

#include <algorithm>

namespace vesk {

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
  // A negative delay counts as zero; even then the task waits for advance() or runNext().
  auto entry = std::make_shared<Entry>(
      Entry{clock_->continuous() + std::max(delay, Duration::zero()), sequence_++, std::move(task)});
  entries_.push_back(entry);
  std::weak_ptr<Entry> weak = entry;
  return std::make_unique<ManualTimer>([weak] {
    if (auto e = weak.lock()) {
      e->cancelled = true;
      // Frees what the task captured now, not at the next prune().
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
    // Equal deadlines run in the order they were scheduled.
    return a->deadline != b->deadline ? a->deadline < b->deadline : a->sequence < b->sequence;
  });
  if (it == entries_.end() || (*it)->deadline > limit) return nullptr;
  auto entry = *it;
  entries_.erase(it);
  return entry;
}

void ManualScheduler::advance(Duration by) {
  const auto target = clock_->continuous() + by;
  // Searches afresh each round, so new timers count too: in advance(10), a task at 4 that
  // schedules another 3 later gets it run at 7, and the clock ends at 10.
  while (auto entry = nextDue(target)) {
    clock_->advance(std::max(entry->deadline - clock_->continuous(), Duration::zero()));
    // The task is moved out first, so it may destroy its own timer while running.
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
