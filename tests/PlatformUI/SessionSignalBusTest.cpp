/*
 * Sends signals over a private bus to a listener there, then tries names and arguments that D-Bus
 * forbids, and last a bus that cannot be reached. The bus is exported as the session bus before
 * the listener is made, because the listener is given no address.
 */
#include "PlatformUI/SessionSignalBus.h"

#include <gtest/gtest.h>

#include "Platform/DistributedNotifications.h"
#include "tests/support/DBusSignalListener.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;

TEST(SessionSignalBus, AnotherProgramHearsTheSignalAndBadNamesAreRefused) {
  // A bus of the test's own: the app's observers in other tests must not hear these signals.
  test::PrivateBus session;
  session.exportAsSessionBus();
  test::DBusSignalListener listener("sessionsChanged");
  ASSERT_TRUE(listener.connected());
  SessionSignalBus bus(session.connect());
  ASSERT_TRUE(bus.isAvailable());
  const std::string path = DistributedNotifications::kObjectPath, interface = DistributedNotifications::kInterface;
  for (const char* kind : {"AILimitsWidget", "AISessionsWidget"}) ASSERT_TRUE(bus.emitSignal(path, interface, "sessionsChanged", kind));
  EXPECT_EQ(listener.waitFor(2, test::kHangGuard), 2) << "the signals did not arrive";
  EXPECT_EQ(listener.lastArgument(), "AISessionsWidget");

  // Each would make the bus hang up on the app's one connection.
  struct Case {
    // Each case breaks one D-Bus rule: a path begins with a slash, an interface name contains a
    // dot, a member name has no hyphen, and a string is valid UTF-8, where the byte 0xff cannot
    // occur.
    std::string path, interface, member;
    std::optional<std::string> argument;
  } refused[] = {{"not/a/path", interface, "sessionsChanged", {}},
                 {path, "nodots", "sessionsChanged", {}},
                 {path, interface, "bad-member", {}},
                 {path, interface, "sessionsChanged", std::string("\xff")}};
  for (const Case& c : refused) EXPECT_FALSE(bus.emitSignal(c.path, c.interface, c.member, c.argument)) << c.path;
  EXPECT_TRUE(bus.isAvailable());

  SessionSignalBus none(QDBusConnection::connectToBus("unix:path=/nonexistent", "vesk-no-signal-bus"));
  EXPECT_FALSE(none.isAvailable());
  EXPECT_FALSE(none.emitSignal(path, interface, "sessionsChanged", std::nullopt));
}
