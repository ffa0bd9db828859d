/*
 * Checks that DesktopNotifications keeps one notification per identifier by handing the server the
 * id it returned last time, and forgets that id once the notification is closed. A fake server on
 * a private bus records the calls. Outcomes come through a callback, so deliverAndWait turns the
 * event loop until one arrives.
 */
#include "PlatformUI/DesktopNotifications.h"

#include <gtest/gtest.h>

#include "tests/PlatformUI/FakeNotificationServer.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using Outcome = Notifier::Outcome;

namespace {

Outcome deliverAndWait(Notifier& notifications, const std::string& identifier, const std::string& title,
                       const std::string& body = "body") {
  std::optional<Outcome> outcome;
  notifications.deliver(identifier, title, body, [&](Outcome o) { outcome = o; });
  EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
  // Reached without an outcome only after the expectation above has failed, so a timeout does not
  // pass for a real Unavailable.
  return outcome.value_or(Outcome::Unavailable);
}

}  // namespace

TEST(DesktopNotifications, OneReplaceableNotificationPerIdentifier) {
  test::PrivateBus bus;
  test::FakeNotificationServer server(bus.connect());
  ASSERT_TRUE(server.registered);
  DesktopNotifications notifications(bus.connect());

  EXPECT_EQ(deliverAndWait(notifications, "connection-state", "Offline"), Outcome::Shown);
  EXPECT_EQ(deliverAndWait(notifications, "connection-state", "Online"), Outcome::Shown);
  EXPECT_EQ(deliverAndWait(notifications, "website-1", "Down"), Outcome::Shown);
  ASSERT_EQ(server.calls.size(), 3u);
  // In the notification protocol a replaced id of 0 asks for a new notification.
  EXPECT_EQ(server.calls[0].replacesId, 0u);
  EXPECT_EQ(server.calls[1].replacesId, server.calls[0].returnedId);
  EXPECT_EQ(server.calls[1].summary, "Online");
  EXPECT_EQ(server.calls[2].replacesId, 0u);
  EXPECT_EQ(server.calls[0].hints.value("desktop-entry").toString(), "app.halvendrik.Vesk");
  EXPECT_EQ(notifications.notificationId("website-1"), server.calls[2].returnedId);

  // Once the user closed it, the next one is new.
  server.close(server.calls[0].returnedId);
  // The close arrives as a signal through the event loop. Delivering before it is handled would
  // still try to replace the closed notification.
  ASSERT_TRUE(test::waitUntil([&] { return !notifications.notificationId("connection-state"); }));
  EXPECT_EQ(deliverAndWait(notifications, "connection-state", "Offline"), Outcome::Shown);
  EXPECT_EQ(server.calls.back().replacesId, 0u);
  // Closing one notification leaves the id kept for the other identifier alone.
  EXPECT_TRUE(notifications.notificationId("website-1"));
}

TEST(DesktopNotifications, OutsideTextStaysPlainOnMarkupServers) {
  test::PrivateBus bus;
  // The "body-markup" capability means the server parses the body, so "&", "<" and ">" have to be
  // escaped there.
  test::FakeNotificationServer server(bus.connect(), {"body", "body-markup"});
  DesktopNotifications notifications(bus.connect());
  EXPECT_EQ(deliverAndWait(notifications, "x", "Site <b>", "<a href='x'>a & b</a>"), Outcome::Shown);
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_EQ(server.calls[0].body, "&lt;a href='x'&gt;a &amp; b&lt;/a&gt;");
  EXPECT_EQ(server.calls[0].summary, "Site <b>");  // the summary is never markup
}

TEST(DesktopNotifications, WithoutAServiceOrABusTheOutcomeIsUnavailable) {
  test::PrivateBus bus;
  DesktopNotifications noService(bus.connect());
  // A live bus counts as available even with no notification service on it; that shows only when
  // something is delivered.
  EXPECT_TRUE(noService.isAvailable());
  EXPECT_EQ(deliverAndWait(noService, "x", "t"), Outcome::Unavailable);
  // A failed delivery leaves no id behind that a later one could try to replace.
  EXPECT_FALSE(noService.notificationId("x"));

  DesktopNotifications noBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "vesk-test-nobus"));
  EXPECT_FALSE(noBus.isAvailable());
  EXPECT_EQ(deliverAndWait(noBus, "x", "t"), Outcome::Unavailable);
}
