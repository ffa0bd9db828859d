/*
 * Checks when the runner shows entries and when it asks for a reload. Recorder notes shown indexes
 * and counts reloads, and time moves only when a test advances the scheduler, so the second before
 * a deadline can be told from the deadline itself.
 */
#include "Widget/WidgetTimelineRunner.h"

#include <gtest/gtest.h>

#include "tests/support/ManualScheduler.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// The runner is declared last because it is built from the scheduler and its callbacks write to
// the members above.
struct Recorder {
  ManualScheduler scheduler;
  std::vector<std::size_t> shown;
  int reloads = 0;
  WidgetTimelineRunner runner{scheduler, [this](std::size_t i) { shown.push_back(i); }, [this] { ++reloads; }};
  // Counts from the scheduler's present time, so the same offset means a later date after an
  // advance.
  Dates::Date at(std::chrono::seconds offset) { return scheduler.clock().now() + offset; }
};

}  // namespace

TEST(WidgetTimelineRunner, ShowsEachEntryAtItsDateThenReloadsAtTheEnd) {
  Recorder r;
  r.runner.start({r.at(0s), r.at(300s), r.at(600s)}, ReloadPolicy::atEnd());
  // The entry due now is shown inside start, before any time passes.
  EXPECT_EQ(r.shown, (std::vector<std::size_t>{0}));
  r.scheduler.advance(299s);
  EXPECT_EQ(r.shown, (std::vector<std::size_t>{0}));
  r.scheduler.advance(1s);
  EXPECT_EQ(r.shown, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(r.reloads, 0);
  r.scheduler.advance(300s);
  EXPECT_EQ(r.shown, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(r.reloads, 1);
}

TEST(WidgetTimelineRunner, AfterPolicyReloadsAtItsDate) {
  Recorder r;
  r.runner.start({r.at(0s)}, ReloadPolicy::after(r.at(1800s)));
  r.scheduler.advance(1799s);
  EXPECT_EQ(r.reloads, 0);
  r.scheduler.advance(1s);
  EXPECT_EQ(r.reloads, 1);
}

TEST(WidgetTimelineRunner, StartsAtTheEntryInForceAndNeverReloadsWithinAMinute) {
  Recorder r;
  // A timeline that arrives late: its second entry is already due, and its end has passed.
  r.runner.start({r.at(-400s), r.at(-100s)}, ReloadPolicy::atEnd());
  EXPECT_EQ(r.shown, (std::vector<std::size_t>{1}));
  r.scheduler.advance(59s);
  EXPECT_EQ(r.reloads, 0);
  r.scheduler.advance(1s);
  EXPECT_EQ(r.reloads, 1);
}

TEST(WidgetTimelineRunner, NewTimelineReplacesTheRunningOne) {
  Recorder r;
  r.runner.start({r.at(0s), r.at(300s)}, ReloadPolicy::atEnd());
  r.runner.start({r.at(0s)}, ReloadPolicy::after(r.at(900s)));
  r.scheduler.advance(600s);
  // Both zeros come from the two starts. The first timeline's entry at 300 seconds and its reload
  // are gone.
  EXPECT_EQ(r.shown, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(r.reloads, 0);
  r.runner.stop();
  // Goes well past the reload due at 900 seconds, which stop has cancelled.
  r.scheduler.advance(2000s);
  EXPECT_EQ(r.reloads, 0);
}
