#include "Platform/WidgetReload.h"

#include <gtest/gtest.h>

#include "tests/support/DBusSignalListener.h"
#include "tests/support/HangGuard.h"
#include "tests/support/PrivateSessionBus.h"

using namespace vesk;

TEST(WidgetReload, TheWidgetHostHearsTheKind) {
  // A bus of the test's own: a widget host of another test must not reload on this signal.
  test::PrivateSessionBus bus;
  if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not available";
  test::DBusSignalListener reloads(WidgetReload::kMember, WidgetReload::kInterface);
  ASSERT_TRUE(reloads.connected());

  ASSERT_TRUE(WidgetReload::request(WidgetReload::kAISessionsWidget));
  EXPECT_EQ(reloads.waitFor(1, test::kHangGuard), 1) << "no reload signal";
  EXPECT_EQ(reloads.lastArgument(), "AISessionsWidget");
}
