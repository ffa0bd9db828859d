/*
 * Checks how work is handed to the main thread: from a worker, from the main thread itself, tied
 * to an owner, and after a delay. Posted tasks wait for the event loop, which the tests turn with
 * waitUntil or processEvents. That gap lets a test destroy an owner after posting but before the
 * task could run.
 */
#include "PlatformUI/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/QtTestApp.h"

using namespace vesk;
using vesk::test::waitUntil;

TEST(MainThread, PostFromAWorkerRunsOnTheMainThread) {
  test::qtApp();
  std::atomic<bool> ran = false;
  bool onMain = false;
  std::thread worker([&] {
    MainThread::post([&] {
      // Set before ran, the atomic flag the wait looks at, so onMain is final once the wait ends.
      onMain = MainThread::isCurrent();
      ran = true;
    });
  });
  worker.join();
  ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(MainThread::isCurrent());
}

TEST(MainThread, PostFromTheMainThreadRunsLaterInOrder) {
  test::qtApp();
  std::vector<int> order;
  MainThread::post([&] { order.push_back(1); });
  MainThread::post([&] { order.push_back(2); });
  // Nothing runs inside post(), even when the caller is already on the main thread.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MainThread, TaskIsDroppedWhenItsQObjectOwnerIsGone) {
  test::qtApp();
  int ran = 0;
  auto* owner = new QObject;
  QObject survivor;
  // The two tasks add different amounts, so the total tells which ran: 10 is the survivor alone,
  // 11 would be both.
  MainThread::post(owner, [&] { ran += 1; });
  MainThread::post(&survivor, [&] { ran += 10; });
  delete owner;
  ASSERT_TRUE(waitUntil([&] { return ran >= 10; }));
  // One more turn of the loop gives a wrongly kept task its chance to show up.
  test::processEvents();
  EXPECT_EQ(ran, 10);
}

TEST(MainThread, TaskHoldsAWeakOwnerFromAnyThread) {
  test::qtApp();
  struct Model {
    int value = 0;
  };
  auto alive = std::make_shared<Model>();
  auto gone = std::make_shared<Model>();
  std::weak_ptr<Model> goneWeak = gone;
  std::atomic<int> calls = 0;
  // The worker gets weak pointers only, so its captures do not keep either model alive.
  std::thread worker([&, a = std::weak_ptr<Model>(alive), g = goneWeak] {
    MainThread::post(a, [&](Model& m) { m.value = 7; ++calls; });
    MainThread::post(g, [&](Model&) { ++calls; });
  });
  worker.join();
  // Drops the last strong reference after the post but before the loop turns, so the second task
  // finds its owner expired.
  gone.reset();
  ASSERT_TRUE(waitUntil([&] { return alive->value == 7; }));
  test::processEvents();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(alive.use_count(), 1);  // the task let go of it
}

TEST(MainThread, SingleShotIsDroppedWithItsOwner) {
  test::qtApp();
  bool kept = false, dropped = false;
  QObject survivor;
  auto* owner = new QObject;
  // Scheduled first with the same delay as the survivor's.
  MainThread::after(std::chrono::milliseconds(1), owner, [&] { dropped = true; });
  MainThread::after(std::chrono::milliseconds(1), &survivor, [&] { kept = true; });
  delete owner;
  ASSERT_TRUE(waitUntil([&] { return kept; }));
  EXPECT_FALSE(dropped);
}
