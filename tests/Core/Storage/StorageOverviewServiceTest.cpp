/*
 * Checks the scan that turns a list of locations into one overview: a row for each location plus
 * the volume's total, used and available bytes. Locations are handled in order, and earlier ones
 * affect later ones, through overlapping paths as well as through files already counted. The first
 * tests build small trees and set the limits themselves; the last one takes the live configuration
 * in a temporary home and compares its figures with du and df.
 */
#include "Core/Storage/StorageOverviewService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Storage/VolumeInfo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeTree.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Reason = StorageOverviewPartialReason;
using Status = StorageOverviewStatus;

// Sets up a service without the live configuration. The clock is the real one here, so the default
// budget is large enough not to matter, and a test of the time limit passes 0 instead.
StorageOverviewService serviceFor(const fs::path& volume, std::vector<StorageOverviewLocation> locations,
                                  double overall = 45, int64_t entries = 100000) {
  StorageOverviewService service;
  service.volumeURL = volume;
  service.locations = std::move(locations);
  service.maximumEntriesPerLocation = entries;
  service.overallTimeBudget = overall;
  service.clock = [] { return SystemClock().monotonic(); };
  return service;
}

// Uses the id as the title too, and gives no anchor, so links above the folder play no part.
StorageOverviewLocation in(const fs::path& folder, const char* id) { return {id, id, folder, std::nullopt}; }

std::vector<Status> statuses(const StorageOverview& overview) {
  std::vector<Status> result;
  for (const auto& row : overview.rows) result.push_back(row.status);
  return result;
}

// The order of the list decides, not which folder contains the other. This keeps the same files
// from being counted in two rows.
TEST(StorageOverviewService, AnEarlierLocationExcludesTheOnesThatOverlapIt) {
  test::FakeTree tree;
  tree.write("Library/Caches/a", "a");
  const fs::path root = tree.root();
  const auto first =
      serviceFor(root, {in(root / "Library", "library"), in(root / "Library/Caches", "caches")}).scan();
  EXPECT_EQ(statuses(first), (std::vector<Status>{Status::complete, Status::unavailable}));
  const auto reversed =
      serviceFor(root, {in(root / "Library/Caches", "caches"), in(root / "Library", "library")}).scan();
  EXPECT_EQ(statuses(reversed), (std::vector<Status>{Status::complete, Status::unavailable}));
  // The excluded location keeps its row, with no bytes, so rows still match the list of locations
  // one to one.
  EXPECT_EQ(reversed.rows[1].allocatedBytes, 0u);
  EXPECT_EQ(reversed.rows[1].id, "library");
}

TEST(StorageOverviewService, RowsTellMissingLinkedMountedAndPartialFolders) {
  test::FakeTree tree;
  const fs::path root = tree.root();
  tree.write("Real/file", "x");
  fs::create_symlink(root / "Real", root / "Movies");
  fs::path deep = root / "Deep";
  // 70 levels are past the depth the walk enters, so Deep can only be partial.
  for (int level = 0; level < 70; ++level) deep /= "d";
  fs::create_directories(deep);
  tree.write("Wide/a", "");
  tree.write("Wide/b", "");
  tree.write("Wide/c", "");
  tree.write("Linked/file", "");
  fs::create_symlink("/etc", root / "Linked/etc");
  // An empty path means the system has no such folder and counts as missing, while a relative one
  // is unavailable. /proc is a file system of its own, not the volume being measured, so it is
  // unavailable too.
  const auto overview = serviceFor(root, {in(root / "Nothing", "missing"), in(root / "Movies", "link"),
                                          in(root / "Deep", "deep"), in(root / "Linked", "linked"),
                                          {"absent", "Absent", {}, std::nullopt}, in("relative", "relative"),
                                          in("/proc", "elsewhere")},
                                   45, 100000)
                            .scan();
  struct Expected {
    Status status;
    StorageOverviewPartialReasons reasons;
  } expected[] = {{Status::missing, {}},
                  {Status::unavailable, {}},
                  {Status::partial, {Reason::depthLimit}},
                  {Status::partial, {Reason::excludedLinkOrMount}},
                  {Status::missing, {}},
                  {Status::unavailable, {}},
                  {Status::unavailable, {}}};
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(overview.rows.size(), std::size(expected));
  for (size_t i = 0; i < overview.rows.size(); ++i) {
    EXPECT_EQ(overview.rows[i].status, expected[i].status) << overview.rows[i].id;
    EXPECT_EQ(overview.rows[i].partialReasons, expected[i].reasons) << overview.rows[i].id;
  }
  // Wide has three files and the limit is 2, so the walk stops with exactly two counted.
  const auto limited = serviceFor(root, {in(root / "Wide", "wide")}, 45, 2).scan();
  EXPECT_EQ(limited.rows[0].partialReasons, StorageOverviewPartialReasons{Reason::entryLimit});
  EXPECT_EQ(limited.rows[0].entryCount, 2);
}

// The budget limits only the walking. B is still found missing, and A/x is still refused, being a
// file and lying inside the earlier A; only A, which would have been walked, reports the time
// limit.
TEST(StorageOverviewService, AZeroBudgetStopsEveryWalkButKeepsMissingAndUnavailable) {
  test::FakeTree tree;
  tree.write("A/x", "x");
  const auto overview =
      serviceFor(tree.root(), {in(tree.root() / "A", "a"), in(tree.root() / "B", "b"), in(tree.root() / "A/x", "c")}, 0)
          .scan();
  EXPECT_EQ(statuses(overview), (std::vector<Status>{Status::partial, Status::missing, Status::unavailable}));
  EXPECT_EQ(overview.rows[0].partialReasons, StorageOverviewPartialReasons{Reason::timeLimit});
}

// Files with several names are remembered across the whole scan, not per location. One holds two
// names and counts the blocks once; Two still counts its name as an entry but adds no bytes.
TEST(StorageOverviewService, AFileReachedFromTwoLocationsCountsInTheFirst) {
  test::FakeTree tree;
  tree.write("One/big", std::string(1 << 20, 'b'));
  fs::create_directories(tree.root() / "Two");
  fs::create_hard_link(tree.root() / "One/big", tree.root() / "One/again");
  fs::create_hard_link(tree.root() / "One/big", tree.root() / "Two/big");
  const auto overview =
      serviceFor(tree.root(), {in(tree.root() / "One", "one"), in(tree.root() / "Two", "two")}).scan();
  EXPECT_EQ(overview.rows[0].allocatedBytes, test::allocatedBytes(tree.root() / "One/big"));
  EXPECT_EQ(overview.rows[0].entryCount, 2);
  EXPECT_EQ(overview.rows[1].allocatedBytes, 0u);
  EXPECT_EQ(overview.rows[1].entryCount, 1);
}

TEST(StorageOverviewService, CancellationAndUnreadableTotalsThrow) {
  test::FakeTree tree;
  std::stop_source stop;
  stop.request_stop();
  // The list of locations is empty, so the stop must be noticed by the scan itself and not only by
  // a walk.
  EXPECT_THROW(serviceFor(tree.root(), {}).scan(stop.get_token()), ProcessRunner::CancellationError);
  try {
    // Without the volume's totals there is no overview to give, so the scan throws, and the error
    // carries the system's error number.
    serviceFor(tree.root() / "gone", {}).scan();
    ADD_FAILURE() << "no error";
  } catch (const StorageOverviewService::VolumeError& error) {
    EXPECT_EQ(error.code, ENOENT);
  }
}

// du's total of a folder without the folder's own blocks (the walk does not count it).
uint64_t duBytes(const fs::path& folder) {
  const auto run = test::runProgram("du", {"-s", "-B1", folder.string()}, "");
  // ASSERT cannot be used in a function that returns a value, so a failed run is recorded and the
  // code goes on.
  EXPECT_EQ(run.status, 0) << run.err;
  return std::stoull(run.out) - test::allocatedBytes(folder);
}

struct DfLine {
  uint64_t used = 0, available = 0;
  bool operator==(const DfLine&) const = default;
};
// Reads used and available bytes from df. -B1 gives plain bytes and --output fixes the two
// columns, so only the heading line has to be skipped. Output without numbers leaves both at zero.
DfLine df(const fs::path& folder) {
  const auto run = test::runProgram("df", {"-B1", "--output=used,avail", folder.string()}, "");
  std::istringstream lines(run.out);
  std::string header;
  std::getline(lines, header);
  DfLine line;
  lines >> line.used >> line.available;
  return line;
}

TEST(StorageOverviewService, TheLiveOverviewOfAHomeAgreesWithDuAndDf) {
  // Comes first, because the paths used below have to lead into the temporary home.
  test::TempHome home;
  // Only downloads and videos get names of their own; the files below rely on the other folders
  // having their usual places, such as Documents.
  test::writeText(Paths::configHome() / "user-dirs.dirs",
                  "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  test::writeText(home.home() / "Herunterladen/a.iso", std::string(300000, 'a'));
  test::writeText(home.home() / "Herunterladen/sub/b", std::string(5000, 'b'));
  test::writeText(home.home() / "Filme/c.mkv", std::string(70000, 'c'));
  test::writeText(home.home() / "Documents/d", "d");
  test::writeText(Paths::cacheHome() / "app/cache.bin", std::string(9000, 'e'));

  // The locations are filled in by this call, so the file with the folder names has to be written
  // before it.
  const StorageOverviewService service = StorageOverviewService::live();
  std::vector<std::string> ids;
  for (const auto& location : service.locations) ids.push_back(location.id);
  // Only folders Linux has: no application bundles, no developer data; videos are XDG's.
  EXPECT_EQ(ids, (std::vector<std::string>{"caches", "logs", "downloads", "documents", "desktop", "pictures", "movies",
                                           "music"}));
  for (const auto& location : service.locations) EXPECT_FALSE(location.url.empty()) << location.id;
  EXPECT_EQ(service.locations[6].title, "Videos");
  EXPECT_EQ(service.locations[6].url, home.home() / "Filme");

  // Other programs write to the volume all the time: df is read just before and just after
  // the scan, and the scan's figure must lie between the two (tried again when it does not).
  StorageOverview overview;
  DfLine before, after;
  // Free space can grow or shrink between the two readings, so the bounds are taken with min and
  // max, not as before and after.
  auto bracketed = [&] {
    return overview.availableBytes >= std::min(before.available, after.available) &&
           overview.availableBytes <= std::max(before.available, after.available);
  };
  for (int attempt = 0; attempt < 10; ++attempt) {
    before = df(home.home());
    overview = service.scan();
    after = df(home.home());
    if (bracketed()) break;
  }
  EXPECT_TRUE(bracketed()) << before.available << " " << overview.availableBytes << " " << after.available;
  // Used and available move together as files are written; their sum, the user's capacity,
  // stays (root's reserved blocks are in neither).
  EXPECT_EQ(overview.totalBytes, before.used + before.available);
  EXPECT_EQ(overview.usedBytes + overview.availableBytes, overview.totalBytes);

  // Finds a row by its id; an id that does not occur gives a default row, so the lookup works
  // without a check at each use.
  auto row = [&](const std::string& id) {
    for (const auto& r : overview.rows)
      if (r.id == id) return r;
    return StorageOverviewRow{};
  };
  EXPECT_EQ(row("downloads").url, home.home() / "Herunterladen");
  EXPECT_EQ(row("downloads").status, Status::complete);
  // sub counts with its own blocks in both figures; only the blocks of Herunterladen itself are
  // taken off du's total.
  EXPECT_EQ(row("downloads").allocatedBytes, duBytes(home.home() / "Herunterladen"));
  EXPECT_EQ(row("movies").allocatedBytes, duBytes(home.home() / "Filme"));
  EXPECT_EQ(row("caches").allocatedBytes, duBytes(Paths::cacheHome()));
  EXPECT_EQ(row("caches").status, Status::complete);
  // No desktop folder was made in the temporary home, yet it keeps its row.
  EXPECT_EQ(row("desktop").status, Status::missing);
}

}  // namespace
}  // namespace vesk
