/*
 * Checks that IdleScope moves the current thread to the idle I/O class and puts the old value back
 * when it ends.
 */
#include "Platform/Storage/IoPriority.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(IoPriority, IdleScopeLowersTheThreadAndRestoresTheOldValue) {
  const std::optional<int> before = IoPriority::current();
  ASSERT_TRUE(before);
  // Starting out idle would leave the checks below nothing to prove.
  ASSERT_NE(*before, IoPriority::idleClass());
  {
    IoPriority::IdleScope idle;
    EXPECT_TRUE(idle.ok());
    EXPECT_EQ(IoPriority::current(), IoPriority::idleClass());
  }
  EXPECT_EQ(IoPriority::current(), before);
}

}  // namespace
}  // namespace vesk
