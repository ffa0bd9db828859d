#include "Platform/DistributedNotifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace vesk;

TEST(DistributedNotifications, MemberIsLastComponent) {
  EXPECT_EQ(DistributedNotifications::memberName(DistributedNotifications::kSessionsChanged), "sessionsChanged");
  EXPECT_EQ(DistributedNotifications::memberName("plain"), "plain");
}

TEST(DistributedNotifications, WithoutABusPostingReturnsAtOnce) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved = address ? address : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string savedRuntime = runtime ? runtime : "";
  for (const char* unreachable : {"", "unix:path=/nonexistent/bus"}) {
    setenv("DBUS_SESSION_BUS_ADDRESS", unreachable, 1);
    unsetenv("XDG_RUNTIME_DIR");
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(DistributedNotifications::post(DistributedNotifications::kSessionsChanged));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  if (!savedRuntime.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST(DistributedNotifications, PostsOnTheSessionBus) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  EXPECT_TRUE(DistributedNotifications::post(DistributedNotifications::kClaudeLimitsChanged));
}
