#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "PlatformUI/Scheduler.h"
#include "Widget/ReloadPolicy.h"

namespace vesk {

// Shows a timeline's entries at their dates and says when the widget needs a new timeline, as
// its reload policy asks: after the last entry, or at the policy's date. Never sooner than a
// minute after the timeline arrived, so a timeline that ends at once cannot spin.
class WidgetTimelineRunner {
 public:
  static constexpr auto kShortestReload = std::chrono::seconds(60);

  // `show(i)` draws entry i; `reloadDue()` asks for a new timeline.
  WidgetTimelineRunner(Scheduler& scheduler, std::function<void(std::size_t)> show, std::function<void()> reloadDue);

  // Starts a timeline whose entries have `dates` (in order). Shows the entry in force now (the
  // last one dated at or before now, else the first) and schedules the rest.
  void start(std::vector<Dates::Date> dates, ReloadPolicy policy);
  void stop();

  // The entry shown; none before the first timeline.
  std::optional<std::size_t> shownIndex() const { return shown_; }

 private:
  void showNext();
  Scheduler::Duration delayUntil(Dates::Date date) const;

  Scheduler& scheduler_;
  std::function<void(std::size_t)> show_;
  std::function<void()> reloadDue_;
  std::vector<Dates::Date> dates_;
  std::optional<std::size_t> shown_;
  std::unique_ptr<Scheduler::Timer> entryTimer_;
  std::unique_ptr<Scheduler::Timer> reloadTimer_;
};

}  // namespace vesk
