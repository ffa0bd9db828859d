/*
 * Saves usage snapshots to the real file format inside a temporary home and loads them again. Each
 * test creates its TempHome first and keeps it for the whole test, because the store finds its
 * file by itself through fileURL. Some tests write the file by hand to see how load treats content
 * that save didn't produce: damage gives no snapshot rather than an exception.
 */
#include "Core/Usage/SnapshotStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/support/TempHome.h"

using namespace vesk;

TEST(SnapshotStore, SaveThenLoadGivesAnEqualSnapshot) {
  test::TempHome home;
  EXPECT_FALSE(SnapshotStore::load());
  UsageSnapshot snapshot;
  // The fractions .125 and .5 are exact in binary, so the times can be compared for equality after
  // the trip through JSON numbers.
  snapshot.providers.push_back(ProviderUsage{
      .provider = Provider::claude,
      .windows = {UsageWindow{.id = "claude-5h", .minutes = 300, .usedPercent = 42.5,
                              .resetsAt = Dates::fromSecondsSince2001(757400400.125)}},
      .credits = Credits{*Decimal::parse("0.3"), false}, .updatedAt = Dates::fromSecondsSince2001(757382400.5)});
  SnapshotStore::save(snapshot);
  EXPECT_EQ(SnapshotStore::load(), snapshot);

  auto file = *SnapshotStore::fileURL();
  struct stat info{};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto json = nlohmann::json::parse(test::readText(file));
  // Times are stored as plain seconds counted from 2001, not from 1970. Empty optional fields are
  // left out instead of being written as null.
  EXPECT_EQ(json["providers"][0]["updatedAt"], 757382400.5);
  EXPECT_FALSE(json["providers"][0].contains("error"));
  EXPECT_FALSE(json["providers"][0].contains("plan"));
  EXPECT_EQ(test::readText(file).find('\n'), std::string::npos);
}

TEST(SnapshotStore, DamagedFileLoadsAsNoneAndIsReplacedBySave) {
  test::TempHome home;
  auto file = *SnapshotStore::fileURL();
  // In turn: an unknown provider, an entry without resetCredits, text cut off in the middle, and
  // an empty file.
  for (const char* damaged : {"{\"providers\":[{\"provider\":\"other\",\"windows\":[],\"resetCredits\":0}]}",
                              "{\"providers\":[{\"provider\":\"codex\",\"windows\":[]}]}", "{\"provid", ""}) {
    test::writeText(file, damaged);
    EXPECT_FALSE(SnapshotStore::load()) << damaged;
  }
  // An empty list is a valid snapshot and must stay distinct from the empty result for a damaged
  // file.
  test::writeText(file, "{\"providers\":[]}");
  ASSERT_TRUE(SnapshotStore::load());
  EXPECT_TRUE(SnapshotStore::load()->providers.empty());

  test::writeText(file, "garbage");
  UsageSnapshot snapshot;
  snapshot.apply(ProviderReading{}, Provider::codex, Dates::fromSecondsSince2001(1));
  SnapshotStore::save(snapshot);
  EXPECT_EQ(SnapshotStore::load(), snapshot);
}

TEST(SnapshotStore, CreditBalancesKeepEveryDigitFromTheFileAndBack) {
  test::TempHome home;
  auto file = *SnapshotStore::fileURL();
  for (const char* balance : {"1234567890.123456789", "123456789012345678901234567890", "0.1", "-7.25"}) {
    UsageSnapshot snapshot;
    snapshot.apply(ProviderReading{.credits = Credits{*Decimal::parse(balance), false}}, Provider::codex,
                   Dates::fromSecondsSince2001(1));
    SnapshotStore::save(snapshot);
    // The digits follow the colon directly, so the balance is stored as a JSON number, not a
    // string. Reading or writing it as a double would change the first two values.
    EXPECT_NE(test::readText(file).find(std::string("\"balance\":") + balance), std::string::npos) << test::readText(file);
    auto loaded = SnapshotStore::load();
    ASSERT_TRUE(loaded) << balance;
    EXPECT_EQ(loaded->providers.at(0).credits->balance.text(), balance);

    // A file written by someone else, with the balance in another form of the same number.
    test::writeText(file, std::string(R"({"providers":[{"provider":"codex","windows":[],"resetCredits":0,)") +
                              R"("credits":{"balance":)" + balance + R"(e0,"unlimited":false}}]})");
    // Loading brings the balance back to its canonical text, so "0.1e0" in the file reads as
    // "0.1".
    loaded = SnapshotStore::load();
    ASSERT_TRUE(loaded) << balance;
    EXPECT_EQ(loaded->providers.at(0).credits->balance.text(), balance);
  }
}
