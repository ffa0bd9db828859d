/*
 * Pins down the fixed rules of cleanup that need no files on disk: category names, display names,
 * file name patterns, age limits, byte totals and the table of cache locations. The tests are
 * independent of each other, and most run a table of inputs against expected answers. Times are
 * fixed values rather than the clock, so the limits can be tested to the millisecond.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Cleanup/CleanupAnalysis.h"
#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Core/Cleanup/CleanupCandidate.h"
#include "Core/Cleanup/CleanupCategory.h"
#include "Core/Cleanup/CleanupMove.h"
#include "Core/Cleanup/CleanupNames.h"
#include "Core/Cleanup/CleanupResult.h"

using namespace vesk;
namespace fs = std::filesystem;

// Each category must survive the trip to its raw value and back. Matching is exact: a capital, a
// missing plural, a trailing space or an empty string gives nullopt, not a near match.
TEST(CleanupCategory, ReadsOnlyItsExactRawValues) {
  for (const auto category : kCleanupCategories) EXPECT_EQ(cleanupCategory(rawValue(category)), category);
  for (const char* raw : {"Temporary", "XCODE", "cache", "", "logs "}) EXPECT_EQ(cleanupCategory(raw), std::nullopt) << raw;
}

// A display name wins whenever there is one. Without it, an xcode item is shown with its parent
// folder, so "/d/App-x/Index.noindex" reads "App-x / Index.noindex", while a temporary item shows
// just its last component.
TEST(CleanupCandidate, NamesBuildDataByProjectAndPrefersTheDisplayName) {
  struct Case {
    CleanupCategory category;
    const char* url;
    std::optional<std::string> displayName;
    const char* name;
  } const cases[] = {
      {CleanupCategory::xcode, "/d/App-x/Index.noindex", std::nullopt, "App-x / Index.noindex"},
      {CleanupCategory::xcode, "/d/App-x/Build", std::string("Shown"), "Shown"},
      {CleanupCategory::temporary, "/t/old-thing", std::nullopt, "old-thing"},
      {CleanupCategory::caches, "/c/Slack/Cache", std::string("Slack / Cache"), "Slack / Cache"},
  };
  for (const auto& c : cases) {
    CleanupCandidate candidate;
    candidate.category = c.category;
    candidate.url = c.url;
    candidate.parent = fs::path(c.url).parent_path();
    candidate.displayName = c.displayName;
    EXPECT_EQ(candidate.name(), c.name) << c.url;
  }
}

TEST(CleanupNames, RecognisesLogsStagingAndUpdateFolders) {
  // A log name ends in ".log", optionally followed by a number, by ".gz", or by both in that
  // order, as in "app.log.3.gz". Something must come before ".log", and a leading dot or a line
  // break anywhere rules the name out. "app.log.3a" fails because the rotation part is not all
  // digits, "x.log.gz.gz" because only one ".gz" may follow.
  struct Case {
    const char* name;
    bool log;
  } const logs[] = {
      {"app.log", true},          {"app.log.3", true},       {"app.log.gz", true},     {"app.log.3.gz", true},
      {"a.log.log", true},        {".hidden.log", false},    {"app.log.old", false},   {".log", false},
      {"app.log.", false},        {"app.log.3a", false},     {"line\nbreak.log", false}, {"app.txt", false},
      {"x.log.gz.gz", false},     {"\nname.log", false},
  };
  for (const auto& c : logs) EXPECT_EQ(CleanupNames::isLogName(c.name), c.log) << c.name;

  // Staging and update names are a fixed prefix plus one complete UUID with nothing after it,
  // hence the refusal of the trailing "x".
  const std::string uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  EXPECT_TRUE(CleanupNames::isStagingName(".vesk-cleanup-" + uuid));
  EXPECT_FALSE(CleanupNames::isStagingName(".vesk-cleanup-not-a-uuid"));
  EXPECT_TRUE(CleanupNames::isUpdateDirectory("vesk-update-" + uuid));
  EXPECT_FALSE(CleanupNames::isUpdateDirectory("vesk-update-" + uuid + "x"));
  // Names that may not be offered as temporary items. "vesk-update-1" is among them although it
  // carries no full UUID, so the refusal does not depend on a well-formed update name.
  for (const char* name : {".x", "com.apple.launchd", "TemporaryItems", "Cleanup At Startup", "vesk-update-1"})
    EXPECT_FALSE(CleanupNames::isTemporaryName(name)) << name;
  EXPECT_TRUE(CleanupNames::isTemporaryName("build-output"));
}

// Thirty days for every category, one hour for caches; activity exactly at the cutoff is recent.
TEST(CleanupAnalysis, CutoffsAreThirtyDaysAndOneHourForCaches) {
  const Dates::Date now = Dates::fromSecondsSince1970(2'000'000'000);
  for (const auto category : kCleanupCategories) {
    // 2592000 seconds is 30 × 86400. The cutoff is a moment before now, so the subtraction below
    // gives back the length of the window.
    const auto expected = category == CleanupCategory::caches ? std::chrono::seconds(3600) : std::chrono::seconds(2592000);
    EXPECT_EQ(now - CleanupAnalysis::cutoff(category, now), expected) << rawValue(category);
  }
}

TEST(CleanupMove, APreviewLivesNineHundredSeconds) {
  const Dates::Date created = Dates::fromSecondsSince1970(1'000'000);
  // The limit is inclusive: 900000 ms is still current and one millisecond more is not. A negative
  // age, where the preview seems to be made after now, as when the clock is set back, is not
  // current either.
  struct Case {
    std::chrono::milliseconds age;
    bool current;
  } const cases[] = {{std::chrono::milliseconds(0), true},
                     {std::chrono::milliseconds(900000), true},
                     {std::chrono::milliseconds(900001), false},
                     {std::chrono::milliseconds(-1), false}};
  for (const auto& c : cases) EXPECT_EQ(CleanupMove::isCurrent(created, created + c.age), c.current) << c.age.count();
}

TEST(CleanupResult, MovedBytesCountOnlyMovedItemsAndSaturate) {
  // Builds an outcome with just the two fields the total depends on, size and status.
  const auto outcome = [](std::uint64_t bytes, CleanupOutcome::Status status) {
    CleanupOutcome o;
    o.candidate.estimatedBytes = bytes;
    o.status = status;
    return o;
  };
  CleanupResult result;
  result.outcomes = {outcome(100, CleanupOutcome::Status::moved), outcome(50, CleanupOutcome::Status::skipped),
                     outcome(7, CleanupOutcome::Status::failed)};
  EXPECT_EQ(result.movedBytes(), 100u);
  // The 100 bytes already moved plus the largest 64-bit value would wrap round to 99. The total
  // must stop at the maximum instead.
  result.outcomes.push_back(outcome(std::numeric_limits<std::uint64_t>::max(), CleanupOutcome::Status::moved));
  EXPECT_EQ(result.movedBytes(), std::numeric_limits<std::uint64_t>::max());
}

TEST(CleanupCacheLayout, TheReferenceTableInOrderWithItsProfilesAndFolders) {
  const auto layouts = CleanupCacheLayout::standard("/h");
  std::vector<std::string> names;
  for (const auto& layout : layouts) names.push_back(layout.applicationName);
  // The order matters to the checks below, which pick rows by index: 0 is Chrome, 6 Firefox, 7 and
  // 8 Slack, 9 the first Mattermost row, 12 Discord and 13 Visual Studio Code. An application may
  // have several rows, so a name is not a unique key. When a row is added or moved, update these
  // indices too.
  EXPECT_EQ(names, (std::vector<std::string>{"Google Chrome", "Microsoft Edge", "Brave", "Chromium", "Arc", "Codex",
                                             "Firefox", "Slack", "Slack", "Mattermost", "Mattermost", "Mattermost",
                                             "Discord", "Visual Studio Code"}));
  EXPECT_EQ(layouts[12].root, "/h/Library/Application Support/discord");
  EXPECT_EQ(layouts[7].applicationIDs, layouts[8].applicationIDs);
  EXPECT_EQ(layouts[9].applicationIDs,
            (std::vector<std::string>{"Mattermost.Desktop", "Mattermost", "Mattermost.Desktop.helper",
                                      "Mattermost.Desktop.helper.Renderer", "Mattermost.Desktop.helper.Plugin",
                                      "Mattermost.Desktop.helper.GPU"}));

  const auto& chrome = layouts[0];
  const auto& firefox = layouts[6];
  // Chrome accepts "Default", "Guest Profile" and "Profile " followed by ASCII digits; U+0663 is a
  // digit in Unicode but is refused. Firefox profile folders have free names, so there everything
  // here passes except the empty name and the one starting with a dot.
  struct Case {
    const char* name;
    bool chromium;
    bool firefox;
  } const profiles[] = {
      {"Default", true, true},        {"Guest Profile", true, true}, {"Profile 3", true, true},
      {"Profile 12", true, true},     {"Profile ", false, true},     {"Profile 3a", false, true},
      {"Profile \u0663", false, true}, {"System Profile", false, true}, {"Crashpad", false, true},
      {"abc.default-release", false, true}, {".parentlock", false, false}, {"", false, false},
  };
  for (const auto& c : profiles) {
    EXPECT_EQ(chrome.acceptsProfile(c.name), c.chromium) << c.name;
    EXPECT_EQ(firefox.acceptsProfile(c.name), c.firefox) << c.name;
  }
  EXPECT_EQ(firefox.folders(), (std::vector<std::string>{"cache2"}));
  EXPECT_EQ(layouts[13].folders(), (std::vector<std::string>{"Cache", "Code Cache", "GPUCache"}));
}

// Every Linux row belongs to an application of the reference table and can be told running.
TEST(CleanupCacheLayout, LinuxRowsMapToReferenceApplicationsWithExecutables) {
  const auto reference = CleanupCacheLayout::standard("/h");
  for (const auto& layout : CleanupCacheLayout::linuxLayouts("/c", "/k")) {
    // Identifiers, name and kind must all agree with one and the same reference row; matches
    // spread over several rows do not count. The root is left out because it differs by platform.
    const auto match = std::find_if(reference.begin(), reference.end(), [&](const auto& row) {
      return row.applicationIDs == layout.applicationIDs && row.applicationName == layout.applicationName &&
             row.kind == layout.kind;
    });
    EXPECT_NE(match, reference.end()) << layout.root;
    EXPECT_FALSE(layout.executables.empty()) << layout.root;
    // The slash belongs to the test: a root such as "/cache" would begin with "/c" without lying
    // inside it.
    EXPECT_TRUE(layout.root.string().starts_with("/c/") || layout.root.string().starts_with("/k/")) << layout.root;
  }
}
