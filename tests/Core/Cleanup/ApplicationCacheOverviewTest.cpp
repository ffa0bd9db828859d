/*
 * Checks how cache layouts become a list of folders to measure, how a scan measures them within
 * its limits, and how the rows are grouped, summed and replaced. The scan tests write real files
 * in a temporary home but run on a manual clock that advances only when the scan rests, so time
 * limits fall after an exact number of entries. A scan works through the targets in table order
 * and then gives groups in name order. The last two tests need no files, as they work on rows
 * built by hand.
 */
#include "Core/Cleanup/ApplicationCacheOverviewService.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

#include "Platform/ProcessRunner.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = CleanupCacheLayout::Kind;
using Reason = StorageOverviewPartialReason;
using Status = StorageOverviewStatus;
using Target = ApplicationCacheOverviewService::Target;

// Adding 1 to this overflows, which the sum has to report without wrapping round to 0.
constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

// onlyCaches is false for a root that also holds other data, such as a browser's config folder
// with its profile; such a Chromium root must not be measured whole.
CleanupCacheLayout layout(const fs::path& root, const std::string& name, Kind kind, bool onlyCaches = true) {
  CleanupCacheLayout result;
  result.root = root;
  result.applicationName = name;
  result.kind = kind;
  result.rootHoldsOnlyCaches = onlyCaches;
  return result;
}

// Spells out the identity rule by hand: /h/config/Slack/Cache gets the id
// application-cache:/h/config/Slack/Cache and the title Cache.
Target target(const std::string& name, const fs::path& folder, std::optional<fs::path> anchor) {
  return {name, {"application-cache:" + folder.string(), folder.filename().string(), folder, std::move(anchor)}};
}

// The entry count is fixed at 0, so these rows suit only tests that do not look at it.
StorageOverviewRow row(const std::string& id, const fs::path& url, Status status, uint64_t bytes = 0,
                       StorageOverviewPartialReasons reasons = {}) {
  return {id, url.filename().string(), url, bytes, 0, status, std::move(reasons)};
}

TEST(ApplicationCacheOverviewService, BuildsOneTargetPerCacheFolderFromItsAnchor) {
  // An application layout gives three folders below its root, a browser layout its whole root. The
  // repeated Slack layout adds nothing and the Chrome config root is left out, so six layouts give
  // 3 + 1 + 0 + 1 + 0 + 1 = 6 targets.
  const std::vector<CleanupCacheLayout> layouts = {
      layout("/h/config/Slack", "Slack", Kind::application),
      layout("/h/cache/chrome", "Google Chrome", Kind::chromium),
      layout("/h/config/chrome", "Google Chrome", Kind::chromium, false),
      layout("/h/cache/firefox", "Firefox", Kind::firefox),
      layout("/h/config/Slack", "Slack", Kind::application),
      layout("/elsewhere/Brave", "Brave", Kind::chromium),
  };
  // The second anchor lies inside the first. Folders below /h/cache are expected to use it
  // although /h also contains them and is listed first, so the closest anchor wins.
  const ApplicationCacheOverviewService service(layouts, {"/h", "/h/cache"});
  const std::vector<Target> expected = {
      target("Slack", "/h/config/Slack/Cache", "/h"),
      target("Slack", "/h/config/Slack/Code Cache", "/h"),
      target("Slack", "/h/config/Slack/GPUCache", "/h"),
      target("Google Chrome", "/h/cache/chrome", "/h/cache"),
      target("Firefox", "/h/cache/firefox", "/h/cache"),
      // Outside every anchor it is opened from the first one, which refuses it.
      target("Brave", "/elsewhere/Brave", "/h"),
  };
  EXPECT_EQ(service.targets, expected);
}

TEST(ApplicationCacheOverviewService, TheStandardTableMeasuresBrowserFoldersWholeAndThreeFoldersOfApplications) {
  const ApplicationCacheOverviewService service(CleanupCacheLayout::standard("/h"), {"/h"});
  std::vector<std::pair<std::string, fs::path>> got;
  for (const auto& t : service.targets) got.emplace_back(t.applicationName, t.location.url);
  const fs::path support = "/h/Library/Application Support";
  EXPECT_EQ(got.front(), std::make_pair(std::string("Google Chrome"), fs::path("/h/Library/Caches/Google/Chrome")));
  EXPECT_EQ(got[6], std::make_pair(std::string("Firefox"), fs::path("/h/Library/Caches/Firefox/Profiles")));
  EXPECT_EQ(got[7], std::make_pair(std::string("Slack"), support / "Slack/Cache"));
  EXPECT_EQ(got[8], std::make_pair(std::string("Slack"), support / "Slack/Code Cache"));
  EXPECT_EQ(got[9], std::make_pair(std::string("Slack"), support / "Slack/GPUCache"));
  EXPECT_EQ(got.back(), std::make_pair(std::string("Visual Studio Code"), support / "Code/GPUCache"));
  // The positions checked above leave gaps; the count catches a target added or lost between them.
  EXPECT_EQ(got.size(), 28u);
}

// A fixture home whose scan runs in virtual time: the clock moves only by the rests between slices.
class ApplicationCacheScan : public ::testing::Test {
 protected:
  test::TempHome temp;
  fs::path home = fs::canonical(temp.home());
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // A stop request cannot be withdrawn, so a test that cancels more than once has to put a new
  // source here.
  std::stop_source stop;
  int pauses = 0;
  // Counted from 1: a value of 1 cancels in the first rest. While it is empty the rests are not
  // counted at all.
  std::optional<int> stopAtPause;

  // The returned service keeps a pointer to this fixture in its pause function, so it must not
  // outlive the test. The clock is held through a shared pointer of its own.
  ApplicationCacheOverviewService service(const std::vector<CleanupCacheLayout>& layouts) {
    ApplicationCacheOverviewService s(layouts, {home});
    s.clock = [clock = clock] { return clock->continuous(); };
    s.now = [clock = clock] { return clock->now(); };
    s.pause = [this](std::chrono::nanoseconds duration, std::stop_token token) {
      if (stopAtPause && ++pauses >= *stopAtPause) stop.request_stop();
      // The clock moves before the token is looked at, so a cancelled rest still takes its time
      // and then ends in the exception the scan has to let through.
      clock->advance(duration);
      if (token.stop_requested()) throw ProcessRunner::CancellationError();
    };
    return s;
  }
  ApplicationCacheOverviewService standard() { return service(CleanupCacheLayout::standard(home)); }

  // Files of one byte each, named from f0, so that one of them can stand for the disk use of the
  // others.
  void files(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) test::writeText(folder / ("f" + std::to_string(i)), "x");
  }
  fs::path support(const std::string& name) const { return home / "Library/Application Support" / name; }
};

TEST_F(ApplicationCacheScan, AnEmptyHomeHasNoGroups) {
  // A missing folder gives no row, and an application without rows gives no group.
  EXPECT_TRUE(standard().scan(stop.get_token()).groups.empty());
}

TEST_F(ApplicationCacheScan, GroupsComeInNameOrderAndLeaveOutMissingFolders) {
  // One file in each target makes every folder exist, so the 28 targets fold into the 11 groups
  // below.
  for (const auto& t : standard().targets) test::writeText(t.location.url / "data", "cache");
  const auto overview = standard().scan(stop.get_token());
  std::vector<std::string> names;
  for (const auto& group : overview.groups) names.push_back(group.id);
  EXPECT_EQ(names, (std::vector<std::string>{"Arc", "Brave", "Chromium", "Codex", "Discord", "Firefox", "Google Chrome",
                                             "Mattermost", "Microsoft Edge", "Slack", "Visual Studio Code"}));
  for (const auto& group : overview.groups) EXPECT_TRUE(group.isComplete()) << group.id;
}

TEST_F(ApplicationCacheScan, MeasuresEachFolderWithinItsLimits) {
  // For the time limit, two rests make 100 ms, still under 120; the third makes 150, so the scan
  // stops after 3 x 250 = 750 of the 1000 files. A folder that stops early keeps what it has
  // counted and says why.
  struct Case {
    const char* name;
    int files;
    int64_t maximumEntries;
    std::chrono::nanoseconds perLocation;
    Status status;
    StorageOverviewPartialReasons reasons;
    int64_t entries;
  } const cases[] = {
      {"small folder", 3, 20000, 750ms, Status::complete, {}, 3},
      // Slices of 250 entries: the limit is checked after each one.
      {"more entries than allowed", 300, 250, 750ms, Status::partial, {Reason::entryLimit}, 250},
      // Three slices, each followed by a rest of 50 ms, pass the folder's 120 ms.
      {"slower than its time", 1000, 20000, 120ms, Status::partial, {Reason::timeLimit}, 750},
  };
  for (const auto& c : cases) {
    const fs::path cache = support("Slack/Cache");
    // Clears the files of the case before, so that the entry count belongs to this case alone.
    fs::remove_all(cache);
    files(cache, c.files);
    auto s = standard();
    s.maximumEntriesPerLocation = c.maximumEntries;
    s.perLocationBudget = c.perLocation;
    const auto overview = s.scan(stop.get_token());
    // Slack/Cache is the only target that exists, and front() below needs a group to be there.
    ASSERT_EQ(overview.groups.size(), 1u) << c.name;
    const auto& group = overview.groups.front();
    EXPECT_EQ(group.id, "Slack") << c.name;
    ASSERT_EQ(group.rows.size(), 1u) << c.name;
    const auto& measured = group.rows.front();
    EXPECT_EQ(measured.id, "application-cache:" + cache.string()) << c.name;
    EXPECT_EQ(measured.title, "Cache") << c.name;
    EXPECT_EQ(measured.status, c.status) << c.name;
    EXPECT_EQ(measured.partialReasons, c.reasons) << c.name;
    EXPECT_EQ(measured.entryCount, c.entries) << c.name;
    // Files of equal size make the total a plain product, whichever 250 or 750 of them were read.
    // The cache folder's own blocks are not part of it.
    EXPECT_EQ(measured.allocatedBytes, c.entries * test::allocatedBytes(cache / "f0")) << c.name;
  }
}

TEST_F(ApplicationCacheScan, AFolderReachedThroughALinkIsUnavailable) {
  files(home / "elsewhere", 2);
  fs::create_directories(support("Slack"));
  fs::create_directory_symlink(home / "elsewhere", support("Slack/Cache"));
  // An ordinary folder next to the link shows that one refusal does not stop the others from being
  // measured.
  files(support("Slack/GPUCache"), 1);
  const auto overview = standard().scan(stop.get_token());
  ASSERT_EQ(overview.groups.size(), 1u);
  const auto& rows = overview.groups.front().rows;
  ASSERT_EQ(rows.size(), 2u);
  // Unlike a missing folder, a refused one keeps its row, with 0 bytes in place of the two files
  // behind the link.
  EXPECT_EQ(rows[0].status, Status::unavailable);
  EXPECT_EQ(rows[0].allocatedBytes, 0u);
  EXPECT_EQ(rows[1].status, Status::complete);
  // One measured row is enough for hasMeasurement, while isComplete needs every row to be
  // complete.
  EXPECT_TRUE(overview.groups.front().hasMeasurement());
  EXPECT_FALSE(overview.groups.front().isComplete());
}

TEST_F(ApplicationCacheScan, FoldersAfterTheOverallTimeAreUnmeasured) {
  files(support("Slack/Cache"), 1000);
  // This folder exists but comes after Slack in the table, so the time is up before its turn.
  files(support("Code/Cache"), 1);
  auto s = standard();
  s.overallBudget = 100ms;
  const auto overview = s.scan(stop.get_token());
  // Folders ahead of Slack in the table were looked for in time and found missing, which is why
  // their applications are not among the names.
  std::vector<std::string> names;
  for (const auto& group : overview.groups) {
    names.push_back(group.id);
    const bool slack = group.id == "Slack";
    EXPECT_EQ(group.isUnmeasured(), !slack) << group.id;
    EXPECT_EQ(group.hasMeasurement(), slack) << group.id;
  }
  // Every folder after the deadline has a row, whether or not it exists.
  EXPECT_EQ(names, (std::vector<std::string>{"Discord", "Mattermost", "Slack", "Visual Studio Code"}));
  // Two slices with their rests reach the 100 ms; then every other Slack folder of both places.
  const auto& slack = overview.groups[2].rows;
  // Three folders in each of Slack's two places make six rows; the indexes below rely on it.
  ASSERT_EQ(slack.size(), 6u);
  EXPECT_EQ(slack[0].status, Status::partial);
  EXPECT_EQ(slack[0].partialReasons, StorageOverviewPartialReasons{Reason::timeLimit});
  EXPECT_EQ(slack[0].entryCount, 500);
  // The scan never got to these, so they are unavailable and not partial: partial is kept for a
  // folder with some entries counted, like the first row.
  for (std::size_t i = 1; i < slack.size(); ++i) {
    const auto& later = slack[i];
    EXPECT_EQ(later.allocatedBytes, 0u);
    EXPECT_EQ(later.status, Status::unavailable);
    EXPECT_EQ(later.partialReasons, StorageOverviewPartialReasons{Reason::timeLimit});
  }
}

TEST_F(ApplicationCacheScan, CancellationEndsTheScanWithoutAnOverview) {
  // 600 files need more than one slice of 250, so there is a rest after the first slice in which
  // the second case can cancel.
  files(support("Slack/Cache"), 600);
  struct Case {
    const char* name;
    std::optional<int> stopAtPause;
    bool stopFirst;
  } const cases[] = {{"before the first folder", std::nullopt, true}, {"during a rest", 1, false}};
  for (const auto& c : cases) {
    // Source and counter start afresh for each case; otherwise the second case would begin already
    // cancelled and never reach its rest.
    stop = std::stop_source();
    pauses = 0;
    stopAtPause = c.stopAtPause;
    if (c.stopFirst) stop.request_stop();
    EXPECT_THROW(standard().scan(stop.get_token()), ProcessRunner::CancellationError) << c.name;
  }
}

TEST_F(ApplicationCacheScan, TheLinuxLayoutsCountCachesButNotABrowserProfile) {
  const fs::path config = fs::canonical(temp.root()) / "config";
  const fs::path cache = fs::canonical(temp.root()) / "cache";
  files(config / "Slack/Cache", 2);
  files(cache / "google-chrome/Default/Cache", 3);
  // The profile lies in the config tree and the caches in the cache tree. Measuring it would add a
  // second row to the browser's group, which the row count below rules out.
  test::writeText(config / "google-chrome/Default/History", std::string(100000, 'h'));
  // live() is given no folders, so it has to find the two trees below the temporary root by
  // itself.
  auto s = ApplicationCacheOverviewService::live();
  s.clock = [clock = clock] { return clock->continuous(); };
  // Stands in for the real rest, so the test does not wait. The token can be ignored because
  // nothing cancels this scan.
  s.pause = [clock = clock](std::chrono::nanoseconds duration, std::stop_token) { clock->advance(duration); };
  const auto overview = s.scan(stop.get_token());
  ASSERT_EQ(overview.groups.size(), 2u);
  EXPECT_EQ(overview.groups[0].id, "Google Chrome");
  ASSERT_EQ(overview.groups[0].rows.size(), 1u);
  EXPECT_EQ(overview.groups[0].rows[0].url, cache / "google-chrome");
  EXPECT_EQ(overview.groups[0].rows[0].status, Status::complete);
  EXPECT_EQ(overview.groups[0].rows[0].entryCount, 5);  // Default, Cache and three files; no profile file
  EXPECT_EQ(overview.groups[1].id, "Slack");
  EXPECT_EQ(overview.groups[1].rows[0].status, Status::complete);
}

TEST(ApplicationCacheGroup, ValuesOfItsRows) {
  const StorageOverviewPartialReasons time{Reason::timeLimit};
  struct Case {
    const char* name;
    std::vector<StorageOverviewRow> rows;
    // Without rows a group is both complete and unmeasured, since no row speaks against either. It
    // counts as unmeasured only while the time limit is the sole reason of each row: a second
    // reason, or none, makes it false.
    bool hasMeasurement, isComplete, isUnmeasured;
    // The bytes and whether they overflowed. The largest value plus 1 stays at the largest with
    // the flag set, and the group is then not complete although its rows are; the largest minus 1,
    // plus 1, just fits and leaves the flag clear.
    ApplicationCacheGroup::Sum sum;
  } const cases[] = {
      {"no rows", {}, false, true, true, {0, false}},
      {"complete and partial",
       {row("a", "/a", Status::complete, 4096), row("b", "/b", Status::partial, 512, {Reason::entryLimit})},
       true, false, false, {4608, false}},
      {"all complete", {row("a", "/a", Status::complete, 10), row("b", "/b", Status::complete, 20)}, true, true, false,
       {30, false}},
      {"only out of time", {row("a", "/a", Status::unavailable, 0, time), row("b", "/b", Status::unavailable, 0, time)},
       false, false, true, {0, false}},
      {"unavailable for another reason", {row("a", "/a", Status::unavailable)}, false, false, false, {0, false}},
      {"out of time and more", {row("a", "/a", Status::unavailable, 0, {Reason::timeLimit, Reason::inaccessible})},
       false, false, false, {0, false}},
      {"too large to add", {row("a", "/a", Status::complete, kLargest), row("b", "/b", Status::complete, 1)}, true,
       false, false, {kLargest, true}},
      {"exactly the largest", {row("a", "/a", Status::complete, kLargest - 1), row("b", "/b", Status::complete, 1)},
       true, true, false, {kLargest, false}},
  };
  for (const auto& c : cases) {
    const ApplicationCacheGroup group{"App", c.rows};
    EXPECT_EQ(group.hasMeasurement(), c.hasMeasurement) << c.name;
    EXPECT_EQ(group.isComplete(), c.isComplete) << c.name;
    EXPECT_EQ(group.isUnmeasured(), c.isUnmeasured) << c.name;
    EXPECT_EQ(group.sum(), c.sum) << c.name;
  }
}

TEST(ApplicationCacheOverview, ReplacingARow) {
  const ApplicationCacheOverview overview{{
      {"Discord", {row("d", "/d/Cache", Status::partial, 100, {Reason::timeLimit})}},
      {"Slack", {row("s1", "/s/Cache", Status::complete, 10), row("s2", "/s/GPUCache", Status::partial, 20)}},
  }};
  const auto measured = row("s2", "/s/GPUCache", Status::complete, 30);
  // A row is replaced only when both id and folder match; with one of them different the overview
  // comes back unchanged. A missing replacement removes the row, and the group goes with its last
  // row, so Discord disappears while Slack keeps its other folder.
  struct Case {
    const char* name;
    StorageOverviewRow replacement;
    ApplicationCacheOverview expected;
  } const cases[] = {
      {"same id, other folder", row("s2", "/s/Other", Status::complete, 30), overview},
      {"same folder, other id", row("s9", "/s/GPUCache", Status::complete, 30), overview},
      {"measured in depth", measured,
       {{overview.groups[0], {"Slack", {overview.groups[1].rows[0], measured}}}}},
      {"gone, others left", row("s1", "/s/Cache", Status::missing),
       {{overview.groups[0], {"Slack", {overview.groups[1].rows[1]}}}}},
      {"gone, the last one", row("d", "/d/Cache", Status::missing), {{overview.groups[1]}}},
  };
  for (const auto& c : cases) EXPECT_EQ(overview.replacing(c.replacement), c.expected) << c.name;
}

}  // namespace
}  // namespace vesk
