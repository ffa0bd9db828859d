/*
 * Checks that BackgroundWork runs tasks off the main thread and delivers their results on it
 * through the event loop, unless the owner, the handle or the whole work has gone by then. Tests
 * that expect a delivery turn the loop with waitUntil; those that expect none still process
 * events, so that a stray delivery would show. The runAll tests need no loop, because the calling
 * thread itself blocks until the tasks have ended or been dropped.
 */
#include "PlatformUI/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/QtTestApp.h"

using namespace vesk;
using vesk::test::waitUntil;

TEST(BackgroundWork, RunsOffTheMainThreadAndDeliversOnIt) {
  test::qtApp();
  BackgroundWork work("test.background");
  // Both flags start at the value the test does not expect, so a callback that never ran cannot
  // pass. This one is atomic because a worker writes it; the other is written by the delivery on
  // the main thread.
  std::atomic<bool> workOnMain = true;
  bool deliverOnMain = false;
  std::optional<int> got;
  work.run(nullptr, [&](std::stop_token) {
    workOnMain = MainThread::isCurrent();
    return 42;
  }, [&](int value) {
    deliverOnMain = MainThread::isCurrent();
    got = value;
  });
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, 42);
  EXPECT_FALSE(workOnMain.load());
  EXPECT_TRUE(deliverOnMain);
}

TEST(BackgroundWork, DropsTheResultWhenTheOwnerIsGoneTheHandleCancelledOrTheWorkCancelled) {
  test::qtApp();
  BackgroundWork work("test.background");
  // The owner's result would add 1 and the handle's 10, so a wrong total names the one that got
  // through: 11 means both.
  int delivered = 0;
  auto* owner = new QObject;
  work.run(owner, [](std::stop_token) {}, [&] { delivered += 1; });
  auto handle = work.run(nullptr, [](std::stop_token) { return 1; }, [&](int) { delivered += 10; });
  handle.cancel();
  delete owner;
  work.drain();
  work.cancelAll();  // a result already posted is dropped too
  QObject survivor;
  bool later = false;
  // The work stays usable after cancelAll. Waiting for this later result also gives the earlier
  // ones their chance to arrive before the total is checked.
  work.run(&survivor, [](std::stop_token) {}, [&] { later = true; });
  ASSERT_TRUE(waitUntil([&] { return later; }));
  test::processEvents();
  EXPECT_EQ(delivered, 0);
}

// An answer known at once comes later, never inside the call, and under the same check.
TEST(BackgroundWork, AnAnswerDeliveredLaterKeepsTheChecksOfAResult) {
  test::qtApp();
  std::vector<std::string> delivered;
  auto* owner = new QObject;
  {
    // Destroyed at the end of this scope, before the event loop has turned, so its pending answer
    // has to be dropped.
    BackgroundWork gone("test.background");
    gone.deliverLater(nullptr, [&] { delivered.push_back("work gone"); });
  }
  BackgroundWork work("test.background");
  work.deliverLater(owner, [&] { delivered.push_back("owner gone"); });
  delete owner;
  work.deliverLater(nullptr, [&] { delivered.push_back("cancelled"); });
  work.cancelAll();
  QObject survivor;
  work.deliverLater(&survivor, [&] { delivered.push_back("delivered"); });
  // The loop has not turned since deliverLater, so even the answer that will be delivered must not
  // be here yet.
  EXPECT_TRUE(delivered.empty());
  ASSERT_TRUE(waitUntil([&] { return !delivered.empty(); }));
  test::processEvents();
  EXPECT_EQ(delivered, std::vector<std::string>{"delivered"});
}

TEST(BackgroundWork, DestructionStopsRunningWorkAndDeliversNothing) {
  test::qtApp();
  std::atomic<bool> sawStop = false;
  // Without this latch the work could be destroyed before the task began, and sawStop would then
  // say nothing about stopping a running task.
  std::latch started(1);
  bool delivered = false;
  {
    BackgroundWork work("test.background");
    work.run(nullptr, [&](std::stop_token stop) {
      started.count_down();
      while (!stop.stop_requested()) std::this_thread::yield();
      sawStop = true;
    }, [&] { delivered = true; });
    started.wait();
  }  // joins the worker
  EXPECT_TRUE(sawStop.load());
  test::processEvents();
  EXPECT_FALSE(delivered);
}

TEST(BackgroundWork, APoolRunsWorkInParallel) {
  test::qtApp();
  BackgroundWork work("test.pool", 3);
  ASSERT_EQ(work.threadCount(), 3u);
  // Each task waits until all three run at once: only a real pool gets past the latch.
  std::latch together(3);
  // Guards the set, which the workers fill at the same time; `delivered` needs no lock, as
  // deliveries run on the main thread.
  std::mutex lock;
  std::set<std::thread::id> threads;
  int delivered = 0;
  for (int i = 0; i < 3; ++i) {
    work.run(nullptr, [&](std::stop_token) {
      { std::lock_guard guard(lock); threads.insert(std::this_thread::get_id()); }
      together.arrive_and_wait();
    }, [&] { delivered += 1; });
  }
  ASSERT_TRUE(waitUntil([&] { return delivered == 3; }));
  EXPECT_EQ(threads.size(), 3u);
}

TEST(BackgroundWork, RunAllWaitsForEveryTaskRunningThemTogether) {
  // Two threads are the least that works here: with one, the first task would wait at the latch
  // for a second that could not start.
  BackgroundWork pool("test.join", 2);
  std::latch together(2);  // only reached when both run at once
  std::atomic<int> finished = 0;
  std::vector<std::function<void(std::stop_token)>> tasks;
  for (int i = 0; i < 2; ++i)
    tasks.push_back([&](std::stop_token) {
      together.arrive_and_wait();
      finished += 1;
    });
  // The empty stop token can never ask for a stop, so the call returns because the tasks finished.
  pool.runAll(std::move(tasks), {});
  EXPECT_EQ(finished.load(), 2);
}

TEST(BackgroundWork, RunAllReturnsWhenCancelledOrWhenItsTasksAreDropped) {
  enum class End { stopToken, cancelAll };
  for (End end : {End::stopToken, End::cancelAll}) {
    // A single thread keeps the second task in the queue for as long as the first one spins.
    BackgroundWork pool("test.join", 1);
    std::stop_source stop;
    std::latch started(1);
    std::atomic<bool> sawStop = false;
    std::atomic<bool> queuedRan = false;
    std::vector<std::function<void(std::stop_token)>> tasks;
    tasks.push_back([&](std::stop_token token) {
      started.count_down();
      while (!token.stop_requested()) std::this_thread::yield();
      sawStop = true;
    });
    tasks.push_back([&](std::stop_token) { queuedRan = true; });  // waits behind the first
    // runAll blocks its caller, so it gets a thread of its own and this one stays free to cancel.
    std::thread caller([&] { pool.runAll(std::move(tasks), stop.get_token()); });
    // Cancelling before the first task runs could drop it unrun, and sawStop would stay false.
    started.wait();
    // Both ways must reach the token the running task was given, or its loop would never end.
    if (end == End::stopToken) stop.request_stop();
    else pool.cancelAll();
    caller.join();  // hangs here if a dropped task were still waited for
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(queuedRan.load()) << "a cancelled join runs nothing more";
  }
}
