/*
 * Tests the record an uninstall keeps of where each item went. A log is created from a plan and
 * its items, writes one JSON file into the recovery folder, and updates that file whenever
 * location reports a new place; load reads the folder back and shows the entries that have moved.
 * Files written by hand cover what load has to leave out and how it orders the rest. The pairs of
 * paths that may be shown are checked directly through safeEntry.
 */
#include "Core/Uninstall/UninstallRecoveryLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Platform/Paths.h"
#include "Platform/Uninstall/UninstallStaging.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"
#include "tests/support/UninstallChecks.h"

using namespace vesk;
using test::failureOf;
namespace fs = std::filesystem;

namespace {

class UninstallRecoveryLogTest : public ::testing::Test {
 protected:
  test::TempHome temporary;
  ManualClock clock;
  fs::path home = fs::canonical(temporary.home());
  fs::path root = Paths::resolved(Paths::dataHome()) / "Vesk/Uninstall Recovery";
  fs::path trash = Paths::resolved(Paths::dataHome()) / "Trash/files";
  fs::path bundle = home / "Applications/Foo.app";
  fs::path cache = home / "Library/Caches/com.example.foo";
  fs::path support = home / "Library/Application Support/com.example.foo";

  UninstallPlan plan() const {
    UninstallPlan result;
    result.application.name = "Foo";
    return result;
  }

  std::vector<UninstallItem> items() const {
    std::vector<UninstallItem> result;
    for (const auto& url : {bundle, cache, support}) result.push_back({Uuid::random(), url});
    return result;
  }

  // A staging folder lies beside the original and keeps its file name: for Applications/Foo.app it
  // is Applications, then the prefix with a random UUID, then Foo.app. Each call gives a new path,
  // so a test that compares it must keep the result.
  fs::path staged(const fs::path& original) const {
    return original.parent_path() / (std::string(UninstallStaging::kPrefix) + Uuid::random().text()) /
           original.filename();
  }

  // A record file written by hand, with its modification time.
  fs::path writeRecord(const std::string& name, const std::string& text, std::int64_t seconds = 1'700'000'000) {
    fs::create_directories(root);
    const fs::path file = root / name;
    test::writeText(file, text);
    // load sorts by modification time, so tests set it here and do not depend on when the file was
    // written.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    return file;
  }

  // Original and current paths differ, and the current ones lie in the trash, so the entries count
  // as moved and may be shown.
  std::string recordJson(const Uuid& id, const std::string& application, int entries) const {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < entries; ++i)
      list.push_back({{"original", (cache / std::to_string(i)).native()},
                      {"current", (trash / ("c" + std::to_string(i))).native()}});
    return nlohmann::json{{"id", id.text()}, {"application", application}, {"entries", list}}.dump();
  }
};

}  // namespace

TEST_F(UninstallRecoveryLogTest, RecordsEveryMoveAndShowsOnlyMovedItems) {
  fs::create_directories(root);
  // Wider than allowed on purpose: the log has to narrow an existing folder to its owner.
  fs::permissions(root, fs::perms(0755));
  UninstallRecoveryLog log(root, plan(), items());
  EXPECT_EQ(fs::status(root).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(log.url()).permissions(), fs::perms(0600));
  // A UUID has 36 characters and .json has 5.
  EXPECT_EQ(log.url().filename().native().size(), 41u);
  const std::string text = test::readText(log.url());
  // Compared as text because the order of the keys matters here; parsing the file would hide it.
  EXPECT_TRUE(text.starts_with("{\"id\":\"" + log.value().id.text() + "\",\"application\":\"Foo\",\"entries\":[{\"original\":"))
      << text;
  // Each entry starts with its current path equal to the original, so nothing has moved and there
  // is no record to show.
  EXPECT_TRUE(UninstallRecoveryLog::load(root, clock).empty());

  const fs::path inStaging = staged(bundle);
  log.location(bundle, inStaging);
  auto records = UninstallRecoveryLog::load(root, clock);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, log.value().id);
  EXPECT_EQ(records[0].application, "Foo");
  // The two items that have not moved are left out, though the file holds them.
  EXPECT_EQ(records[0].entries,
            (std::vector<UninstallRecoveryRecord::Entry>{{bundle.native(), inStaging.native()}}));

  log.location(cache, trash / "com.example.foo");
  records = UninstallRecoveryLog::load(root, clock);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].entries.size(), 2u);

  const std::string before = test::readText(log.url());
  // A path that is not among the recorded items is refused before the file is touched.
  EXPECT_EQ(failureOf([&] { log.location(home / "unknown", trash / "unknown"); }), UninstallFailure::unsafe);
  EXPECT_EQ(test::readText(log.url()), before);
  // Only the record file is left in the folder: no temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(UninstallRecoveryLogTest, TheFirstOfTwoEntriesWithOnePathIsUpdated) {
  auto twice = items();
  twice[1].url = bundle;
  UninstallRecoveryLog log(root, plan(), twice);
  log.location(bundle, trash / "Foo.app");
  EXPECT_EQ(log.value().entries[0].current, (trash / "Foo.app").native());
  // The second entry keeps its starting value, which is the original path.
  EXPECT_EQ(log.value().entries[1].current, bundle.native());
}

TEST_F(UninstallRecoveryLogTest, RefusesAFolderOnTheWayThroughALink) {
  fs::create_directories(home / "real");
  fs::create_directory_symlink(home / "real", home / "linked");
  EXPECT_EQ(failureOf([&] { UninstallRecoveryLog(home / "linked/Recovery", plan(), items()); }), UninstallFailure::unsafe);
  // Nothing may be created behind the link before the refusal.
  EXPECT_FALSE(fs::exists(home / "real/Recovery"));
}

TEST_F(UninstallRecoveryLogTest, ReadsOnlyPlainRecordFilesWithinTheLimits) {
  const Uuid id = Uuid::random();
  std::string exact = recordJson(id, "Exact", 1);
  // Trailing spaces are valid in JSON, so only the size changes: exactly kMaximumBytes is read,
  // and one byte more is not.
  exact.append(UninstallRecoveryLog::kMaximumBytes - exact.size(), ' ');
  writeRecord(Uuid::random().text() + ".json", exact, 1'700'000'100);
  std::string over = recordJson(Uuid::random(), "Over", 1);
  over.append(UninstallRecoveryLog::kMaximumBytes + 1 - over.size(), ' ');
  writeRecord(Uuid::random().text() + ".json", over);
  writeRecord(Uuid::random().text() + ".json", "");
  // 101 entries are one too many; the record with 100 below is shown.
  writeRecord(Uuid::random().text() + ".json", recordJson(Uuid::random(), "Many", 101));
  writeRecord(Uuid::random().text() + ".json", recordJson(Uuid::random(), "Hundred", 100), 1'700'000'090);
  // The extension must be in lower case, while the UUID may be in either case, as the record named
  // Lower shows.
  writeRecord(Uuid::random().text() + ".JSON", recordJson(Uuid::random(), "Capitals", 1));
  writeRecord("." + Uuid::random().text() + ".tmp", recordJson(Uuid::random(), "Temporary", 1));
  std::string lower = Uuid::random().text();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  writeRecord(lower + ".json", recordJson(Uuid::random(), "Lower", 1), 1'700'000'080);
  const fs::path linked = writeRecord("target", recordJson(Uuid::random(), "Linked", 1));
  // The link has a proper record name, so it is left out for being a link. Its target has no such
  // name and is not a record either.
  fs::create_symlink(linked, root / (Uuid::random().text() + ".json"));
  const fs::path hard = writeRecord(Uuid::random().text() + ".json", recordJson(Uuid::random(), "Hard", 1));
  // The second name is no record name, but it raises the link count of the first file, which is
  // then left out as well.
  fs::create_hard_link(hard, root / "second");
  const fs::path foreign = writeRecord(Uuid::random().text() + ".json", recordJson(Uuid::random(), "Foreign", 1));
  ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
  // The newest file has an id of the wrong type; it is skipped and does not stop the others from
  // loading.
  writeRecord(Uuid::random().text() + ".json", "{\"id\": 1}", 1'700'000'200);

  std::vector<std::string> shown;
  for (const auto& record : UninstallRecoveryLog::load(root, clock)) shown.push_back(record.application);
  // Newest first, by the times ending in 100, 90 and 80.
  EXPECT_EQ(shown, (std::vector<std::string>{"Exact", "Hundred", "Lower"}));
}

TEST_F(UninstallRecoveryLogTest, TheNewestHundredComeFirstAndNamesAreCut) {
  std::vector<std::string> names;
  for (int i = 0; i < 101; ++i) {
    // Integer division pairs the times: records 0 and 1 get 1700000000, 98 and 99 get 1700000049,
    // and record 100 alone gets 1700000050.
    const Uuid id = Uuid::random();
    names.push_back(id.text() + ".json");
    // Pairs of records share a modification time; the file name orders them.
    writeRecord(names.back(), recordJson(id, std::string(300, 'n'), 1), 1'700'000'000 + i / 2);
  }
  // A damaged file among the newest does not count.
  writeRecord(Uuid::random().text() + ".json", "{", 1'800'000'000);
  const auto records = UninstallRecoveryLog::load(root, clock);
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records[0].application, std::string(200, 'n'));
  // Newest first: the last record alone, then each pair in name order; the oldest is left out.
  std::vector<std::string> order;
  order.push_back(names[100]);
  for (int i = 98; i >= 0; i -= 2) {
    std::string a = names[i], b = names[i + 1];
    if (b < a) std::swap(a, b);
    order.push_back(a);
    order.push_back(b);
  }
  // One name and fifty pairs make 101, so this drops the later name of the oldest pair.
  order.resize(100);
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].id.text() + ".json", order[i]) << i;
}

TEST_F(UninstallRecoveryLogTest, ShowsOnlyEntriesWhereAnUninstallCanHavePutThem) {
  const std::vector<fs::path> trashes{trash};
  struct Case {
    fs::path original;
    fs::path current;
    bool shown;
  };
  // A proper staging name, but in Library/Logs and not beside the bundle it is paired with.
  const fs::path otherStaging =
      home / "Library/Logs" / (std::string(UninstallStaging::kPrefix) + Uuid::random().text()) / "Foo.app";
  // An item may be shown in a trash folder or in a staging folder beside its original. The
  // original must be a place an uninstall handles: a path inside the Slack container passes, a
  // whole container does not, nor do the Applications folder itself or a cache outside the home
  // folder. Relative paths and paths with a parent step are refused on either side they appear
  // here.
  for (const Case& c : {Case{bundle, trash / "Foo.app", true}, Case{bundle, staged(bundle), true},
                        Case{"/Applications/Foo.app", trash / "Foo.app", true},
                        Case{home / "Library/Containers/com.tinyspeck.slackmacgap/Data/Library/Application Support/Slack",
                             trash / "Slack", true},
                        Case{bundle, otherStaging, false}, Case{bundle, home / "Documents/Foo.app", false},
                        Case{"/Library/Caches/com.example.foo", trash / "x", false},
                        Case{home / "Library/Containers/com.example.foo", trash / "x", false},
                        Case{home / "Applications", trash / "x", false},
                        Case{home / "Applications/../Documents/x", trash / "x", false},
                        Case{bundle, trash / "../x", false}, Case{"relative/Foo.app", trash / "x", false}})
    EXPECT_EQ(UninstallRecoveryLog::safeEntry({c.original.native(), c.current.native()}, trashes), c.shown)
        << c.original << " -> " << c.current;

  // Without a list, the Trash folders of this machine: the home trash first.
  const auto local = UninstallRecoveryLog::localTrashDirectories();
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.front(), trash);
  EXPECT_TRUE(UninstallRecoveryLog::safeEntry({bundle.native(), (trash / "Foo.app").native()}));
}
