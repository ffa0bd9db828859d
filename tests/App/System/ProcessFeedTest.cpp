/*
 * Runs a ProcessFeed against a fixture process tree and checks when it publishes, repeats and
 * stops. Passes work off the test's thread, so the tests wait for their effects with waitUntil
 * before looking. The pause between passes lies on a ManualScheduler and elapses only through
 * advance().
 */
#include "App/System/ProcessFeed.h"

#include <gtest/gtest.h>

#include <atomic>

#include "Platform/StoppableSleep.h"
#include "PlatformUI/Scheduler.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// The first processor window's sleeps that began and that ended (a stop cuts one short).
struct SleepCount {
  // Atomic because the pass counts on its own thread while the test's thread polls.
  std::atomic<int> began = 0;
  std::atomic<int> ended = 0;
};

std::unique_ptr<TopProcessesSampler> fixtureSampler(std::chrono::milliseconds firstWindow = std::chrono::milliseconds(0),
                                                    std::shared_ptr<SleepCount> sleeps = nullptr) {
  // Starts from the real dependencies and replaces the process root, the first window and, when
  // sleeps are counted, the sleep.
  auto fixture = TopProcessesSampler::Dependencies::forThisMachine();
  fixture.procRoot = std::string(VESK_FIXTURES_DIR) + "/procs";
  fixture.firstWindow = firstWindow;
  if (sleeps) {
    fixture.sleep = [sleeps](std::chrono::nanoseconds duration, std::stop_token stop) {
      // Counting before and after the wait means that began 1 with ended 0 shows a pass inside its
      // window.
      ++sleeps->began;
      StoppableSleep::sleep(duration, stop);
      ++sleeps->ended;
    };
  }
  return std::make_unique<TopProcessesSampler>(fixture);
}

TEST(ProcessFeed, FirstPassReplacesNoneAndEqualListsDoNotNotify) {
  test::qtApp();
  ManualScheduler scheduler;
  ProcessFeed feed(SystemMetric::memory, fixtureSampler(), scheduler);
  int changes = 0;
  QObject::connect(&feed, &ProcessFeed::processesChanged, [&] { ++changes; });
  EXPECT_EQ(feed.metric(), SystemMetric::memory);
  EXPECT_FALSE(feed.processes());
  feed.run();
  // The pending request for the next pass shows that the first one has finished.
  ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() == 1; }));
  ASSERT_TRUE(feed.processes());
  EXPECT_EQ(feed.processes()->size(), 3u);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(scheduler.requests().size(), 1u);
  EXPECT_EQ(scheduler.requests()[0].delay, std::chrono::seconds(5));

  scheduler.advance(std::chrono::seconds(5));
  // A second request marks the end of the second pass. It read the same fixture, so its list is
  // equal and changes stays at 1.
  ASSERT_TRUE(test::waitUntil([&] { return scheduler.requests().size() == 2 && scheduler.pendingCount() == 1; }));
  EXPECT_EQ(changes, 1);
}

TEST(ProcessFeed, AnEmptyPassGivesAnEmptyListNotNone) {
  test::qtApp();
  ManualScheduler scheduler;
  ProcessFeed feed(SystemMetric::gpu, fixtureSampler(), scheduler);
  feed.run();
  ASSERT_TRUE(test::waitUntil([&] { return feed.processes().has_value(); }));
  EXPECT_TRUE(feed.processes()->empty());
  // The pause depends on the metric: 2 s here against 5 s for memory.
  EXPECT_EQ(scheduler.requests().at(0).delay, std::chrono::seconds(2));
}

TEST(ProcessFeed, CancellingDuringAPassDropsItsList) {
  test::qtApp();
  ManualScheduler scheduler;
  // The first processor pass waits a long window, cut short by the cancellation.
  auto sleeps = std::make_shared<SleepCount>();
  ProcessFeed feed(SystemMetric::cpu, fixtureSampler(std::chrono::minutes(10), sleeps), scheduler);
  feed.run();
  ASSERT_TRUE(test::waitUntil([&] { return sleeps->began == 1; }));
  feed.cancel();
  EXPECT_FALSE(feed.isRunning());
  // The window is ten minutes, so ended reaches 1 in time only if the stop got through to the
  // sleep.
  ASSERT_TRUE(test::waitUntil([&] { return sleeps->ended == 1; })) << "the pass was not stopped";
  ASSERT_TRUE(test::processPostedEvents());
  EXPECT_FALSE(feed.processes());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ProcessFeed, DestroyingDuringAPassIsSafe) {
  test::qtApp();
  ManualScheduler scheduler;
  auto sleeps = std::make_shared<SleepCount>();
  {
    ProcessFeed feed(SystemMetric::cpu, fixtureSampler(std::chrono::minutes(10), sleeps), scheduler);
    feed.run();
    ASSERT_TRUE(test::waitUntil([&] { return sleeps->began == 1; }));
  }
  // Checked without waiting: the feed's destructor must itself have stopped the pass and waited
  // for its sleep to return.
  EXPECT_EQ(sleeps->ended.load(), 1) << "the pass outlived its feed";
  ASSERT_TRUE(test::processPostedEvents());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace vesk
