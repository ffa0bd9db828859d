#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

WebsitesSnapshot::Site fullSite() {
  return {*Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), "Shop", WebsitesSnapshot::Health::down, 502, 245,
          Dates::fromSecondsSince2001(800000000.5), 0.9875, Dates::fromSecondsSince2001(787000000.25)};
}

}  // namespace

TEST(WebsitesSnapshotStore, SavesDatesSince2001AndReadsBackEqual) {
  test::TempHome home;
  EXPECT_FALSE(WebsitesSnapshotStore::load());
  WebsitesSnapshot::Site bare{Uuid::random(), "Blog", WebsitesSnapshot::Health::unknown};
  const WebsitesSnapshot snapshot{Dates::fromSecondsSince2001(787000100.75), true, {fullSite(), bare}};
  WebsitesSnapshotStore::save(snapshot);
  EXPECT_EQ(WebsitesSnapshotStore::load(), snapshot);

  const auto file = *WebsitesSnapshotStore::fileURL();
  EXPECT_EQ(file.filename(), "websites.json");
  struct stat info{};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto json = nlohmann::json::parse(test::readText(file));
  EXPECT_EQ(json["date"], 787000100.75);
  EXPECT_EQ(json["sites"][0]["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(json["sites"][0]["checkedAt"], 787000000.25);
  EXPECT_EQ(json["sites"][0]["certificateExpiry"], 800000000.5);
  EXPECT_EQ(json["sites"][0]["health"], "down");
  EXPECT_EQ(json["sites"][1], (nlohmann::json{{"id", bare.id.text()}, {"name", "Blog"}, {"health", "unknown"}}));

  const WebsitesSnapshot empty{Dates::fromSecondsSince2001(1), false, {}};
  WebsitesSnapshotStore::save(empty);
  EXPECT_EQ(nlohmann::json::parse(test::readText(file))["sites"], nlohmann::json::array());
  EXPECT_EQ(WebsitesSnapshotStore::load(), empty);
}

TEST(WebsitesSnapshotStore, DamagedOrHostileFilesReadAsAbsent) {
  test::TempHome home;
  const auto file = *WebsitesSnapshotStore::fileURL();
  const std::string site = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"A","health":"up"})";
  const std::string damaged[] = {
      "",
      R"({"date":1,"isSignedIn":true,"sites":[)" + site,
      R"({"date":1,"sites":[]})",
      R"({"date":"1","isSignedIn":true,"sites":[]})",
      R"({"date":1,"isSignedIn":1,"sites":[]})",
      R"({"date":1,"isSignedIn":true,"sites":{}})",
      R"({"date":1,"isSignedIn":true,"sites":[{"id":"x","name":"A","health":"up"}]})",
      R"({"date":1,"isSignedIn":true,"sites":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"A","health":"Up"}]})",
      R"({"date":1,"isSignedIn":true,"sites":[)" + site + R"(,{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"B","health":"broken"}]})",
      R"({"date":1,"isSignedIn":true,"sites":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"A","health":"up","latencyMs":"5"}]})",
      R"({"date":1,"isSignedIn":true,"sites":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"A","health":"up","latencyMs":1.5}]})",
      "[]",
      std::string(40000, '[') + std::string(40000, ']'),
      R"({"date":1,"isSignedIn":true,"sites":[],"pad":")" + std::string(WebsitesSnapshotStore::kMaxFileBytes, 'x') + "\"}",
  };
  for (const auto& text : damaged) {
    test::writeText(file, text);
    EXPECT_FALSE(WebsitesSnapshotStore::load()) << text.substr(0, 120);
  }
  test::writeText(file, R"({"sites":[)" + site + R"(],"isSignedIn":false,"date":2,"future":{"a":1}})");
  auto loaded = WebsitesSnapshotStore::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->sites.size(), 1u);
  EXPECT_FALSE(loaded->sites[0].latencyMs);

  const WebsitesSnapshot replacement{Dates::fromSecondsSince2001(5), true, {}};
  test::writeText(file, "garbage");
  WebsitesSnapshotStore::save(replacement);
  EXPECT_EQ(WebsitesSnapshotStore::load(), replacement);
}

TEST(WebsitesSnapshotStore, WithoutAContainerSaveFailsAndWritesNothing) {
  test::TempHome home;
  // A file where the container folder should be: the container cannot be made.
  const auto container = home.root() / "data" / "K4QW8N2R6T.app.halvendrik.vesk";
  test::writeText(container, "not a folder");
  EXPECT_FALSE(WebsitesSnapshotStore::fileURL());
  EXPECT_THROW(WebsitesSnapshotStore::save(WebsitesSnapshot{}), std::filesystem::filesystem_error);
  EXPECT_EQ(test::readText(container), "not a folder");
  EXPECT_FALSE(WebsitesSnapshotStore::load());
}

TEST(WebsitesSnapshot, ProblemCountAndLastCheck) {
  using Health = WebsitesSnapshot::Health;
  WebsitesSnapshot snapshot;
  for (Health health : {Health::up, Health::unknown, Health::slow, Health::down}) {
    snapshot.sites.push_back({Uuid::random(), "s", health});
  }
  EXPECT_EQ(snapshot.problemCount(), 2);
  EXPECT_FALSE(snapshot.lastCheckedAt());
  snapshot.sites[1].checkedAt = Dates::fromSecondsSince2001(10);
  snapshot.sites[3].checkedAt = Dates::fromSecondsSince2001(30);
  snapshot.sites[2].checkedAt = Dates::fromSecondsSince2001(20);
  EXPECT_EQ(snapshot.lastCheckedAt(), Dates::fromSecondsSince2001(30));
}
