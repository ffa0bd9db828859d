/*
 * Exercises the choice between uploading the local settings, applying those of the synced file and
 * doing nothing. decide gets all it needs as arguments, namely the local settings, the time of the
 * last local change, the file and this machine's id, so the tests need neither clock nor disk.
 * Equal settings outweigh any difference in time; otherwise the later change wins, and within one
 * second the device id settles it. The last test pins the factory defaults from which the other
 * cases are built.
 */
#include "Core/Settings/SettingsSyncPolicy.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Date = SettingsSyncPolicy::Date;
using Decision = SettingsSyncDecision;

// A whole second, so that adding 300 ms or 700 ms stays within it and adding 1 s leaves it.
const Date kNoon = Date{} + 1'800'000'000s;
const std::string kDeviceA = "0A3B5C7D-0000-4000-8000-000000000001";
// Sorts after kDeviceA, 'B' against '0', and therefore wins the ties below.
const std::string kDeviceB = "B1C2D3E4-0000-4000-8000-000000000002";

// Differs from the factory defaults in one field. This relies on tracksSessions being false there;
// otherwise the "differ" rows would compare equal settings.
SyncedSettings changed() {
  SyncedSettings settings = SyncedSettings::factoryDefaults();
  settings.tracksSessions = true;
  return settings;
}

SyncedSettingsFile fileOf(SyncedSettings settings, Date updatedAt, std::string device = kDeviceB) {
  return SyncedSettingsFile{updatedAt, std::move(device), std::move(settings)};
}

TEST(SettingsSyncPolicy, DecidesByPresenceEqualityAndChangeTime) {
  const SyncedSettings local = SyncedSettings::factoryDefaults();
  struct Case {
    const char* name;
    std::optional<SyncedSettingsFile> remote;
    std::optional<Date> localChangedAt;
    Decision expected;
  };
  // An empty localChangedAt means never changed here, and then a differing file wins however old
  // it is, even a year before kNoon. With a local change at kNoon, a file one second later is
  // applied and one a second earlier is replaced by an upload. The Date::min() row covers the edge
  // of the range, where rounding down to a whole second can leave what Date can hold.
  const Case cases[] = {
      {"no file, never changed", std::nullopt, std::nullopt, Decision::noChange},
      {"no file, changed here", std::nullopt, kNoon, Decision::upload},
      {"equal settings, file much older", fileOf(local, kNoon - 24h), kNoon, Decision::noChange},
      {"equal settings, file newer", fileOf(local, kNoon + 24h), kNoon, Decision::noChange},
      {"equal settings, never changed here", fileOf(local, kNoon), std::nullopt, Decision::noChange},
      {"differ, never changed here", fileOf(changed(), kNoon - 24h * 365), std::nullopt, Decision::applyRemote},
      {"differ, file later", fileOf(changed(), kNoon + 1s), kNoon, Decision::applyRemote},
      {"differ, file earlier", fileOf(changed(), kNoon - 1s), kNoon, Decision::upload},
      {"differ, same instant, greater remote device", fileOf(changed(), kNoon, kDeviceB), kNoon, Decision::applyRemote},
      {"differ, earliest representable file date, never changed here",
       fileOf(changed(), Date::min()), std::nullopt, Decision::applyRemote},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsSyncPolicy::decide(local, c.localChangedAt, c.remote, kDeviceA), c.expected) << c.name;
  }
}

TEST(SettingsSyncPolicy, VersionAndOrderCountAsDifferences) {
  const SyncedSettings local = SyncedSettings::factoryDefaults();
  SyncedSettings olderVersion = local;
  olderVersion.version = 1;
  SyncedSettings unsortedSet = local;
  // The same metrics in another order, "disk" before "cpu", still count as different settings.
  std::swap(unsortedSet.enabledMetrics[0], unsortedSet.enabledMetrics[1]);
  for (const SyncedSettings& remote : {olderVersion, unsortedSet}) {
    // Each variant is tried with a file 5 s older and 5 s newer, which shows that only the time
    // picks the direction: a lower version in the file does not make it lose.
    EXPECT_EQ(SettingsSyncPolicy::decide(local, kNoon, fileOf(remote, kNoon - 5s), kDeviceA), Decision::upload);
    EXPECT_EQ(SettingsSyncPolicy::decide(local, kNoon, fileOf(remote, kNoon + 5s), kDeviceA), Decision::applyRemote);
  }
}

// The file holds whole seconds: a change 0.7 s into a second and a file written 0.3 s into the
// same second by another machine are a tie, which both machines settle the same way.
TEST(SettingsSyncPolicy, TiesWithinOneSecondGoToTheGreaterDeviceOnBothMachines) {
  // The two sides differ in tracksSessions and desktopAlerts, so equality cannot end the decision
  // early.
  const SyncedSettings onA = changed();
  SyncedSettings onB = SyncedSettings::factoryDefaults();
  onB.desktopAlerts = false;
  const Date changeOnA = kNoon + 300ms;
  const Date changeOnB = kNoon + 700ms;

  // A wrote first; B sees A's file.
  const auto fileFromA = fileOf(onA, std::chrono::floor<std::chrono::seconds>(changeOnA), kDeviceA);
  EXPECT_EQ(SettingsSyncPolicy::decide(onB, changeOnB, fileFromA, kDeviceB), Decision::upload);
  // B's upload replaced it; A now takes B's settings rather than uploading again.
  const auto fileFromB = fileOf(onB, std::chrono::floor<std::chrono::seconds>(changeOnB), kDeviceB);
  // The file says kNoon while A changed at kNoon + 300 ms. Compared without rounding, A would look
  // later and upload, B would do the same in turn, and the two would go on replacing each other's
  // file. Rounded down, both stand at kNoon and the greater id of B wins.
  EXPECT_EQ(SettingsSyncPolicy::decide(onA, changeOnA, fileFromB, kDeviceA), Decision::applyRemote);
  // Whichever wrote first, the file ends with B's settings.
  EXPECT_EQ(SettingsSyncPolicy::decide(onA, changeOnA, fileFromA, kDeviceA), Decision::noChange);
  // A file of the same second written by this machine itself changes nothing.
  EXPECT_EQ(SettingsSyncPolicy::decide(onB, changeOnB, fileOf(onA, kNoon, kDeviceB), kDeviceB), Decision::noChange);
}

TEST(SyncedSettings, FactoryDefaultsListEveryMetricInDeclarationAndSortedOrder) {
  const SyncedSettings defaults = SyncedSettings::factoryDefaults();
  // The two lists follow different orders: "gpu" is second in metricOrder but third in
  // enabledMetrics, which is sorted. As order counts as a difference, a default list in another
  // order would make untouched machines look changed.
  EXPECT_EQ(defaults.metricOrder, (std::vector<std::string>{"cpu", "gpu", "memory", "disk", "network", "temperature"}));
  EXPECT_EQ(defaults.enabledMetrics, (std::vector<std::string>{"cpu", "disk", "gpu", "memory", "network", "temperature"}));
  EXPECT_EQ(defaults.version, 2);
  EXPECT_TRUE(defaults.desktopAlerts && defaults.connectionAlerts && defaults.latencyMonitoring);
  EXPECT_FALSE(defaults.tracksSessions);
}

}  // namespace
}  // namespace vesk
