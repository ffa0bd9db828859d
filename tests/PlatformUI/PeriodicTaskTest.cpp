/*
 * Exercises a repeating task that runs a pass, sleeps for its interval and starts again. Most
 * tests use a manual scheduler, where time moves only through advance(), so pass times can be
 * compared exactly. Asynchronous passes leave their completion callback with the fixture, and the
 * test decides when a pass ends. The last tests use the real Qt event loop with short delays.
 */
#include "PlatformUI/PeriodicTask.h"

#include <gtest/gtest.h>

#include "PlatformUI/Scheduler.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

struct PeriodicTaskTest : ::testing::Test {
  ManualScheduler scheduler;
  std::vector<std::chrono::nanoseconds> passStarts;  // continuous clock at each pass
  std::vector<PeriodicTask::Done> pending;          // unfinished asynchronous passes

  std::chrono::nanoseconds now() const { return scheduler.clock().continuous(); }
  PeriodicTask::Pass recordSync() {
    return PeriodicTask::synchronous([this] { passStarts.push_back(now()); });
  }
  // The pass counts as running until the stored callback is called, which finishPass() does,
  // oldest first.
  PeriodicTask::Pass recordAsync() {
    return [this](PeriodicTask::Done done) {
      passStarts.push_back(now());
      pending.push_back(std::move(done));
    };
  }
  void finishPass() {
    // Taken out of the list before it is called, so the list is already in order should the call
    // lead to another pass.
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done();
  }
};

}  // namespace

TEST_F(PeriodicTaskTest, WorksFirstThenSleepsTheIntervalWithItsTolerance) {
  const auto t0 = now();
  PeriodicTask task(scheduler, 30s, 5s, recordSync());
  task.start();
  ASSERT_EQ(passStarts.size(), 1u);
  EXPECT_EQ(passStarts[0], t0);
  EXPECT_TRUE(task.isSleeping());

  scheduler.advance(29s);
  EXPECT_EQ(passStarts.size(), 1u);
  // 29 s + 61 s = 90 s in all, so passes have run at 0, 30, 60 and 90 s.
  scheduler.advance(61s);
  ASSERT_EQ(passStarts.size(), 4u);
  EXPECT_EQ(passStarts[1], t0 + 30s);
  EXPECT_EQ(passStarts[3], t0 + 90s);
  for (const auto& request : scheduler.requests()) {
    EXPECT_EQ(request.delay, 30s);
    EXPECT_EQ(request.tolerance, 5s);
  }
}

TEST_F(PeriodicTaskTest, ASlowPassDelaysTheNextInsteadOfOverlapping) {
  const auto t0 = now();
  PeriodicTask task(scheduler, 10s, 1s, recordAsync());
  task.start();
  EXPECT_TRUE(task.isBusy());
  EXPECT_FALSE(task.isSleeping());
  scheduler.advance(25s);  // the first pass is still running: nothing new starts
  EXPECT_EQ(passStarts.size(), 1u);
  // A pass by hand is refused, not queued, while another is running.
  EXPECT_FALSE(task.runNow());

  finishPass();
  EXPECT_TRUE(task.isSleeping());
  // The sleep starts when the pass ends, at 25 s, so the next pass comes at 35 s and not on the
  // old 10 s grid.
  scheduler.advance(10s);
  ASSERT_EQ(passStarts.size(), 2u);
  EXPECT_EQ(passStarts[1], t0 + 35s);
}

TEST_F(PeriodicTaskTest, ALoopTurnThatFindsAManualPassRunningSleepsAgain) {
  PeriodicTask task(scheduler, 10s, 0s, recordAsync());
  task.start();
  finishPass();
  scheduler.advance(5s);
  EXPECT_TRUE(task.runNow());  // a manual refresh, still running when the loop wakes
  // At 10 s the loop wakes, finds the manual pass begun at 5 s still running, and sleeps until 20
  // s without starting a pass.
  scheduler.advance(5s);
  EXPECT_EQ(passStarts.size(), 2u);
  EXPECT_TRUE(task.isSleeping());
  finishPass();  // finishing the manual pass does not schedule a second sleep
  // The one pending timer is the loop's own, due at 20 s; a second one would make passes come
  // twice as often.
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  scheduler.advance(10s);
  EXPECT_EQ(passStarts.size(), 3u);
}

TEST_F(PeriodicTaskTest, StopCancelsTheSleepAndAPassInFlightSchedulesNothing) {
  PeriodicTask task(scheduler, 10s, 0s, recordAsync());
  task.start();
  finishPass();
  task.stop();
  EXPECT_FALSE(task.isSleeping());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  scheduler.advance(60s);
  EXPECT_EQ(passStarts.size(), 1u);

  task.start();
  ASSERT_EQ(passStarts.size(), 2u);
  // Stopped in the middle of a pass: the callback is still owed, and calling it must clear the
  // busy state without starting a sleep.
  task.stop();
  finishPass();
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  EXPECT_FALSE(task.isBusy());
}

TEST_F(PeriodicTaskTest, FinishingAfterTheTaskIsGoneOrTwiceIsHarmless) {
  {
    PeriodicTask task(scheduler, 10s, 0s, recordAsync());
    task.start();
  }
  // The fixture's list outlives the task, so this callback is called with its task already
  // destroyed.
  auto done = pending.front();
  done();
  done();
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(PeriodicTaskTest, IntervalChangesApplyFromTheNextSleep) {
  PeriodicTask task(scheduler, 10s, 0s, recordSync());
  task.start();
  // The sleep already begun keeps its 10 s: the second pass comes at 10 s, the third at 13 s.
  task.setInterval(3s, 1s);
  scheduler.advance(10s);
  scheduler.advance(3s);
  EXPECT_EQ(passStarts.size(), 3u);
}

TEST(ManualScheduler, RunsTimersInDeadlineOrderIncludingOnesScheduledOnTheWay) {
  ManualScheduler scheduler;
  std::vector<std::string> log;
  std::unique_ptr<Scheduler::Timer> chained;
  // The returned handle owns the timer, and dropping it cancels the timer, so the handles are kept
  // in variables until the end.
  auto late = scheduler.schedule(5s, 0s, [&] { log.push_back("late"); });
  auto early = scheduler.schedule(2s, 0s, [&] {
    log.push_back("early");
    // Due at 2 s + 1 s = 3 s, within the same advance() and ahead of "late" at 5 s.
    chained = scheduler.schedule(1s, 0s, [&] { log.push_back("chained"); });
  });
  auto cancelled = scheduler.schedule(1s, 0s, [&] { log.push_back("cancelled"); });
  cancelled.reset();
  // The cancelled timer no longer counts; with it the answer would be 1 s.
  EXPECT_EQ(scheduler.nextDelay(), std::chrono::nanoseconds(2s));
  scheduler.advance(10s);
  EXPECT_EQ(log, (std::vector<std::string>{"early", "chained", "late"}));
}

TEST(QtScheduler, FiresOnTheEventLoopAndACancelledTimerNeverDoes) {
  test::qtApp();
  QtScheduler scheduler(std::make_shared<SystemClock>());
  bool fired = false, cancelledFired = false;
  auto timer = scheduler.schedule(5ms, 0s, [&] { fired = true; });
  auto cancelled = scheduler.schedule(1ms, 0s, [&] { cancelledFired = true; });
  cancelled.reset();
  ASSERT_TRUE(test::waitUntil([&] { return fired; }));
  // The cancelled timer was due first: had it lived, it would have fired by now.
  EXPECT_FALSE(cancelledFired);
}

// Each pass is started by a timer whose callback goes on to arm the next one, so reaching three
// passes shows that replacing a timer while it fires works on the real loop.
TEST(QtScheduler, DrivesAPeriodicTaskThatReplacesItsTimerFromInsideIt) {
  test::qtApp();
  int passes = 0;
  PeriodicTask task(Scheduler::main(), 1ms, 0s, PeriodicTask::synchronous([&] { ++passes; }));
  task.start();
  ASSERT_TRUE(test::waitUntil([&] { return passes >= 3; }));
  task.stop();
  const int stoppedAt = passes;
  // A timer due after the task's next pass: once it fired, a pass still armed would have run.
  bool later = false;
  // The 5 ms delay is longer than the task's 1 ms interval.
  auto sentinel = Scheduler::main().schedule(5ms, 0s, [&] { later = true; });
  ASSERT_TRUE(test::waitUntil([&] { return later; }));
  EXPECT_EQ(passes, stoppedAt);
}
