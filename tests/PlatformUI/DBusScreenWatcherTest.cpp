#include "PlatformUI/DBusScreenWatcher.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "tests/support/QtTestApp.h"

using namespace vesk;

namespace {

// A session bus and a system bus of the test's own: the signals sent here must reach no other
// test (a "screens asleep" stops every system monitor that hears it), and none of theirs this.
struct Buses {
  test::PrivateBus session, system;
  QDBusConnection screenSaver = session.connect();
  QDBusConnection login = system.connect();
  // The connections of the watcher under test.
  QDBusConnection watchedSession = session.connect(), watchedSystem = system.connect();
  std::vector<std::string> events;

  Buses() { login.interface()->registerService("org.freedesktop.login1"); }

  void start(ScreenWatcher& watcher) {
    watcher.start([this] { events.push_back("sleep"); }, [this] { events.push_back("wake"); });
  }
  void screenSaverActive(bool active, const char* interface = "org.freedesktop.ScreenSaver") {
    auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", interface, "ActiveChanged");
    signal << active;
    screenSaver.send(signal);
  }
  void preparingForSleep(bool sleeping) {
    auto signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                             "PrepareForSleep");
    signal << sleeping;
    login.send(signal);
  }
  // Sends with `send` and returns once a new watcher on the watched connections has heard it, so
  // whatever else listens there has had it too.
  bool sendPastAWitness(const std::function<void()>& send) {
    DBusScreenWatcher witness(watchedSession, watchedSystem);
    bool heard = false;
    witness.start([&] { heard = true; }, [] {});
    send();
    const bool ok = test::waitUntil([&] { return heard; });
    test::processEvents();
    witness.stop();
    return ok;
  }
};

QDBusConnection nowhere(const char* name) { return QDBusConnection::connectToBus("unix:path=/nonexistent", name); }

}  // namespace

TEST(DBusScreenWatcher, TheScreenSaverAndLogindPutTheScreensToSleepAndWakeThem) {
  Buses buses;
  DBusScreenWatcher watcher(buses.watchedSession, buses.watchedSystem);
  EXPECT_TRUE(watcher.isAvailable());
  buses.start(watcher);
  buses.screenSaverActive(true);
  ASSERT_TRUE(test::waitUntil([&] { return buses.events.size() == 1; })) << "no sleep after the screen saver came on";
  buses.screenSaverActive(true, "org.gnome.ScreenSaver");  // no change, no second event
  buses.screenSaverActive(false);
  ASSERT_TRUE(test::waitUntil([&] { return buses.events.size() == 2; })) << "no wake after the screen saver went off";

  // The machine prepares for sleep while the screen saver comes on: one sleep, and the wake
  // only once both have ended.
  buses.preparingForSleep(true);
  ASSERT_TRUE(test::waitUntil([&] { return buses.events.size() == 3; })) << "no sleep when logind prepared for it";
  // (The buses do not keep order between them: the screen saver is on before logind ends.)
  ASSERT_TRUE(buses.sendPastAWitness([&] { buses.screenSaverActive(true); }));
  buses.preparingForSleep(false);
  buses.screenSaverActive(false, "org.gnome.ScreenSaver");
  ASSERT_TRUE(test::waitUntil([&] { return buses.events.size() == 4; })) << "no wake after both ended";
  EXPECT_EQ(buses.events, (std::vector<std::string>{"sleep", "wake", "sleep", "wake"}));

  // Once stopped it hears neither.
  watcher.stop();
  ASSERT_TRUE(buses.sendPastAWitness([&] { buses.screenSaverActive(true); }));
  ASSERT_TRUE(buses.sendPastAWitness([&] { buses.preparingForSleep(true); }));
  EXPECT_EQ(buses.events.size(), 4u);
}

// Either bus alone serves its own signals; with neither the watcher is unavailable.
TEST(DBusScreenWatcher, EachBusServesAloneAndWithoutBothTheWatcherIsUnavailable) {
  Buses buses;
  DBusScreenWatcher sessionOnly(buses.watchedSession, nowhere("vesk-no-system"));
  EXPECT_TRUE(sessionOnly.isAvailable());
  buses.start(sessionOnly);
  buses.screenSaverActive(true);
  ASSERT_TRUE(test::waitUntil([&] { return buses.events.size() == 1; })) << "no sleep from the screen saver";
  sessionOnly.stop();

  DBusScreenWatcher systemOnly(nowhere("vesk-no-session"), buses.watchedSystem);
  EXPECT_TRUE(systemOnly.isAvailable());
  buses.start(systemOnly);
  buses.preparingForSleep(true);
  ASSERT_TRUE(test::waitUntil([&] { return buses.events.size() == 2; })) << "no sleep from logind";
  systemOnly.stop();
  EXPECT_EQ(buses.events, (std::vector<std::string>{"sleep", "sleep"}));

  EXPECT_FALSE(DBusScreenWatcher(nowhere("vesk-no-session-2"), nowhere("vesk-no-system-2")).isAvailable());
}
