/*
 * Runs the watcher against a fake daemon on a private bus, and then on a bus where no daemon
 * answers. The watcher learns the profile asynchronously after start(), so both tests wait for a
 * condition before they check the result.
 */
#include "PlatformUI/PowerProfileWatcher.h"

#include <gtest/gtest.h>

#include <QDBusPendingCallWatcher>

#include "tests/PlatformUI/FakePowerProfiles.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

using test::FakePowerProfiles;

TEST(PowerProfileWatcher, FollowsTheDaemonsActiveProfile) {
  test::qtApp();
  test::PrivateBus bus;
  FakePowerProfiles daemon(bus.connect(), "power-saver");
  ASSERT_TRUE(daemon.registered);
  PowerProfileWatcher watcher(bus.connect());
  // The daemon already has power-saver active, but the watcher reports nothing of it until start()
  // is called.
  EXPECT_FALSE(watcher.isPowerSaver());
  watcher.start();
  ASSERT_TRUE(test::waitUntil([&] { return watcher.isPowerSaver(); }));
  daemon.change("balanced");
  ASSERT_TRUE(test::waitUntil([&] { return watcher.profile() == "balanced"; }));
  EXPECT_FALSE(watcher.isPowerSaver());
}

TEST(PowerProfileWatcher, WithoutTheDaemonNothingSavesPower) {
  test::qtApp();
  test::PrivateBus bus;
  PowerProfileWatcher watcher(bus.connect());
  watcher.start();
  // Both names were asked; each answer (an error here) ends its call's watcher.
  ASSERT_TRUE(test::waitUntil([&] { return watcher.findChildren<QDBusPendingCallWatcher*>().isEmpty(); }));
  EXPECT_FALSE(watcher.isPowerSaver());
  EXPECT_TRUE(watcher.profile().isEmpty());
}

}  // namespace
}  // namespace vesk
