/*
 * Checks when DesktopMotionPreference reduces motion: animations switched off or the power-saver
 * profile is each enough alone. The decision is tested first as a plain function of the two
 * values, then live, with a fake daemon on a private bus whose changes pass through
 * PowerProfileWatcher to the preference.
 */
#include <gtest/gtest.h>

#include "PlatformUI/DesktopMotionPreference.h"

#include "tests/PlatformUI/FakePowerProfiles.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

TEST(DesktopMotionPreference, HoldsStillOnlyWhenTheDesktopSaysSo) {
  struct Case {
    // No value means the desktop gave no answer, which is no reason to hold still.
    std::optional<bool> animations;
    std::optional<QString> profile;
    bool reduces;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {true, QStringLiteral("balanced"), false},
      {false, std::nullopt, true},
      {std::nullopt, QStringLiteral("power-saver"), true},
      {true, QStringLiteral("power-saver"), true},
      {true, QStringLiteral("performance"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DesktopMotionPreference::reducesMotion(c.animations, c.profile), c.reduces)
        << c.animations.value_or(-1) << " " << c.profile.value_or("-").toStdString();
}

// The power profile comes from the app's one watcher; each change of the decision is told once.
TEST(DesktopMotionPreference, FollowsTheAppsPowerProfileWatcher) {
  test::qtApp();
  test::PrivateBus bus;
  test::FakePowerProfiles daemon(bus.connect(), "balanced");
  ASSERT_TRUE(daemon.registered);
  auto watcher = std::make_shared<PowerProfileWatcher>(bus.connect());
  // This session connection was never opened, so the power profile alone can move the decision
  // here.
  DesktopMotionPreference preference(QDBusConnection(QStringLiteral("vesk-no-session-bus")), watcher);
  EXPECT_TRUE(preference.isAvailable());
  int changes = 0;
  QObject::connect(&preference, &MotionPreference::changed, [&] { ++changes; });
  watcher->start();
  ASSERT_TRUE(test::waitUntil([&] { return watcher->profile() == "balanced"; }));
  EXPECT_FALSE(preference.reducesMotion());
  // Learning "balanced" changes the profile but not the decision, so no signal is sent.
  EXPECT_EQ(changes, 0);
  daemon.change("power-saver");
  ASSERT_TRUE(test::waitUntil([&] { return preference.reducesMotion(); }));
  daemon.change("performance");
  ASSERT_TRUE(test::waitUntil([&] { return !preference.reducesMotion(); }));
  // One change into power-saver and one out of it.
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace vesk
