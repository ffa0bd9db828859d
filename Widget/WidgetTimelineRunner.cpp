/*
 * Drives one timeline with two timers: one steps from entry to entry, the other reports that a new
 * timeline is due. start() drops the old timers, shows the entry in force and arms both; each step
 * then arms the next one.
 */
#include "Widget/WidgetTimelineRunner.h"

#include <algorithm>

namespace vesk {
namespace {
// Entry changes need no precision beyond a second; the slack lets the system batch wake-ups.
constexpr auto kTolerance = std::chrono::seconds(1);
}  // namespace

WidgetTimelineRunner::WidgetTimelineRunner(Scheduler& scheduler, std::function<void(std::size_t)> show,
                                           std::function<void()> reloadDue)
    : scheduler_(scheduler), show_(std::move(show)), reloadDue_(std::move(reloadDue)) {}

Scheduler::Duration WidgetTimelineRunner::delayUntil(Dates::Date date) const {
  // A date already past gives zero, not a negative delay.
  return std::max(Scheduler::Duration::zero(),
                  std::chrono::duration_cast<Scheduler::Duration>(date - scheduler_.clock().now()));
}

void WidgetTimelineRunner::start(std::vector<Dates::Date> dates, ReloadPolicy policy) {
  stop();
  dates_ = std::move(dates);
  // Also guards dates_.back() below, which needs at least one entry.
  if (dates_.empty()) return;
  const auto now = scheduler_.clock().now();
  std::size_t current = 0;
  // With entries at 10:00, 10:05 and 10:10 and the time 10:07, current ends as 1.
  for (std::size_t i = 0; i < dates_.size(); ++i)
    if (dates_[i] <= now) current = i;
  shown_ = current;
  // A policy date 20 seconds from now is pushed out to 60; one 5 minutes away stays as it is.
  const Dates::Date reloadAt = std::max(policy.kind == ReloadPolicy::Kind::after ? policy.date : dates_.back(),
                                        now + std::chrono::duration_cast<Dates::Date::duration>(kShortestReload));
  reloadTimer_ = scheduler_.schedule(delayUntil(reloadAt), kTolerance, [this] { reloadDue_(); });
  show_(current);
  showNext();
}

void WidgetTimelineRunner::showNext() {
  entryTimer_.reset();
  // The last entry has no successor and stays up until the next start().
  if (!shown_ || *shown_ + 1 >= dates_.size()) return;
  const std::size_t next = *shown_ + 1;
  entryTimer_ = scheduler_.schedule(delayUntil(dates_[next]), kTolerance, [this, next] {
    shown_ = next;
    show_(next);
    showNext();
  });
}

void WidgetTimelineRunner::stop() {
  entryTimer_.reset();
  reloadTimer_.reset();
}

}  // namespace vesk
