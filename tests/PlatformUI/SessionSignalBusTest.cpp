#include "PlatformUI/SessionSignalBus.h"

#include <gtest/gtest.h>

#include "Platform/DistributedNotifications.h"
#include "tests/support/DBusSignalListener.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using namespace std::chrono_literals;

TEST(SessionSignalBus, AnotherProgramHearsTheSignalAndBadNamesAreRefused) {
  test::qtApp();
  test::DBusSignalListener listener("sessionsChanged");
  if (!listener.connected()) GTEST_SKIP() << "no session bus";
  auto bus = SessionSignalBus::forThisMachine();
  ASSERT_TRUE(bus->isAvailable());
  const std::string path = DistributedNotifications::kObjectPath, interface = DistributedNotifications::kInterface;
  for (const char* kind : {"AILimitsWidget", "AISessionsWidget"}) ASSERT_TRUE(bus->emitSignal(path, interface, "sessionsChanged", kind));
  EXPECT_EQ(listener.waitFor(2, 5s), 2);
  EXPECT_EQ(listener.lastArgument(), "AISessionsWidget");

  // Each would make the bus hang up on the app's one connection.
  struct Case {
    std::string path, interface, member;
    std::optional<std::string> argument;
  } refused[] = {{"not/a/path", interface, "sessionsChanged", {}},
                 {path, "nodots", "sessionsChanged", {}},
                 {path, interface, "bad-member", {}},
                 {path, interface, "sessionsChanged", std::string("\xff")}};
  for (const Case& c : refused) EXPECT_FALSE(bus->emitSignal(c.path, c.interface, c.member, c.argument)) << c.path;
  EXPECT_TRUE(bus->isAvailable());

  SessionSignalBus none(QDBusConnection::connectToBus("unix:path=/nonexistent", "vesk-no-signal-bus"));
  EXPECT_FALSE(none.isAvailable());
  EXPECT_FALSE(none.emitSignal(path, interface, "sessionsChanged", std::nullopt));
}
