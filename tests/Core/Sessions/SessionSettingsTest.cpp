/*
 * Checks how the set of installed providers is read from and written to a defaults file, each step
 * replacing the value left by the one before.
 */
#include "Core/Sessions/SessionSettings.h"

#include <gtest/gtest.h>

#include "Platform/Defaults.h"
#include "tests/support/TempHome.h"

using namespace vesk;

TEST(SessionSettings, InstalledProviders) {
  test::TempHome home;
  Defaults suite(home.root() / "suite/defaults.json");
  const std::set<Provider> both{Provider::claude, Provider::codex};
  EXPECT_EQ(SessionSettings::installedProviders(suite), both);
  suite.set("installedProviders", nlohmann::json::array({"codex", "gemini"}));
  EXPECT_EQ(SessionSettings::installedProviders(suite), std::set<Provider>{Provider::codex});
  suite.set("installedProviders", nlohmann::json::array());
  EXPECT_TRUE(SessionSettings::installedProviders(suite).empty());
  // A value that is not an array reads like a missing one, as both providers, whereas the empty
  // array above means none.
  suite.set("installedProviders", "claude");
  EXPECT_EQ(SessionSettings::installedProviders(suite), both);
  SessionSettings::setInstalledProviders(suite, {Provider::codex, Provider::claude});
  EXPECT_EQ(*suite.value("installedProviders"), nlohmann::json::array({"claude", "codex"}));
}
