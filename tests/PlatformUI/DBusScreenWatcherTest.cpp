#include "PlatformUI/DBusScreenWatcher.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

#include "tests/support/QtTestApp.h"

using namespace vesk;

TEST(DBusScreenWatcher, ScreenSaverSignalsPutTheScreensToSleepAndWakeThem) {
  test::qtApp();
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  auto watcher = DBusScreenWatcher::forThisMachine();
  EXPECT_TRUE(watcher->isAvailable());
  std::vector<std::string> events;
  watcher->start([&] { events.push_back("sleep"); }, [&] { events.push_back("wake"); });
  auto emitActive = [](bool active) {
    auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                             "ActiveChanged");
    signal << active;
    QDBusConnection::sessionBus().send(signal);
  };
  emitActive(true);
  ASSERT_TRUE(test::waitUntil([&] { return events.size() == 1; }));
  emitActive(true);  // no change, no second event
  emitActive(false);
  ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"sleep", "wake"}));
  watcher->stop();
  // A second watcher on the same connection hears the next signal; the stopped one must not.
  auto witness = DBusScreenWatcher::forThisMachine();
  bool witnessed = false;
  witness->start([&] { witnessed = true; }, [] {});
  emitActive(true);
  ASSERT_TRUE(test::waitUntil([&] { return witnessed; }));
  EXPECT_EQ(events.size(), 2u);
  witness->stop();
}

TEST(DBusScreenWatcher, WithoutABusTheScreensStayAwake) {
  test::qtApp();
  DBusScreenWatcher watcher(QDBusConnection::connectToBus("unix:path=/nonexistent", "vesk-no-session"),
                            QDBusConnection::connectToBus("unix:path=/nonexistent", "vesk-no-system"));
  EXPECT_FALSE(watcher.isAvailable());
  watcher.start([] { ADD_FAILURE() << "slept"; }, [] { ADD_FAILURE() << "woke"; });
  watcher.stop();
}
