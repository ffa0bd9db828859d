/*
 * Checks that a queue runs its tasks one after another in the order given, and that a stop reaches
 * them through cancel or through the queue's destructor. The tasks write to variables of the test,
 * which reads the results only after drain or destruction has waited for them.
 */
#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

using namespace vesk;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOneAtATime) {
  SerialQueue queue("test.order");
  std::vector<int> seen;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 20; ++i) {
    queue.async([&, i](std::stop_token) {
      if (++running > 1) overlapped = true;
      // The vector has no lock: it relies on the very rule under test, that no two tasks overlap.
      seen.push_back(i);
      --running;
    });
  }
  queue.drain();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(SerialQueue, CancellationReachesRunningAndWaitingTasks) {
  SerialQueue queue("test.cancel");
  std::atomic<bool> started{false}, sawStop{false}, laterRan{false};
  auto handle = queue.async([&](std::stop_token stop) {
    started = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    sawStop = true;
  });
  auto later = queue.async([&](std::stop_token) { laterRan = true; });
  while (!started) std::this_thread::sleep_for(1ms);
  // The waiting task is cancelled first. Ending the first one earlier would let the worker start
  // the second before its cancel arrived.
  later.cancel();
  handle.cancel();
  queue.drain();
  EXPECT_TRUE(sawStop);
  EXPECT_FALSE(laterRan);
  EXPECT_TRUE(later.isCancelled());
}

TEST(SerialQueue, DestructionStopsALongTask) {
  // The flags are declared outside the block because the task still writes to them while the queue
  // is being destroyed.
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  {
    SerialQueue queue("test.destroy");
    queue.async([&](std::stop_token stop) {
      started = true;
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
      stopped = true;
    });
    // Wait until the task runs: a loaded machine may start the worker late.
    while (!started) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(stopped);
}
