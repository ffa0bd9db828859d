/*
 * Checks that the manual clock moves only on request, with machine sleep counting for continuous
 * time but not for monotonic time, and that the system clock's readings never run backwards.
 */
#include "Platform/Clock.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  ManualClock clock;
  auto wall = clock.now();
  auto continuous = clock.continuous();
  auto monotonic = clock.monotonic();
  clock.advance(5s);
  EXPECT_EQ(clock.now() - wall, 5s);
  EXPECT_EQ(clock.continuous() - continuous, 5s);
  clock.sleepMachine(60s);
  EXPECT_EQ(clock.continuous() - continuous, 65s);
  EXPECT_EQ(clock.monotonic() - monotonic, 5s);
}

TEST(Clock, SystemClocksAdvance) {
  SystemClock clock;
  auto a = clock.continuous();
  auto b = clock.monotonic();
  EXPECT_GE(clock.continuous(), a);
  EXPECT_GE(clock.monotonic(), b);
  // One second of slack absorbs the gap between the two reads, whichever is evaluated first.
  EXPECT_GE(clock.continuous(), clock.monotonic() - 1s);  // boottime includes suspend
}
