/*
 * Runs the measurement worker against real folder trees and checks what it counts, how it pauses
 * and how it ends. A session is opened with begin, then step reads one slice at a time until an
 * update carries a result; interrupt ends it early and cancel drops it. Between slices the worker
 * holds folders half-read, so several tests change the tree there and expect the walk to notice.
 * Time comes from a clock the tests supply, which keeps slice and age limits independent of the
 * machine's speed.
 */
#include "Core/Storage/StorageMeasurementWorker.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "Platform/ProcessRunner.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildReport.h"
#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reason = StorageOverviewPartialReason;
using Status = StorageOverviewStatus;

// A worker on a clock that moves only when the test says.
struct Harness {
  // Declared before the worker because the worker's clock reads it, and members are built in
  // declaration order. The clock captures this, so a harness has to stay where it was built; the
  // atomic already rules out copying.
  std::atomic<long long> nanos{1'000'000'000};
  // In order, the limits used here include the entries a normal slice may read (1000), the slice's
  // time, the deepest level entered (64), the size of the hard link table (65536) and the age at
  // which a walk is ended (6 hours).
  StorageMeasurementWorker worker{[this] { return Clock::Instant(nanos.load()); },
                                  StorageMeasurementWorker::Limits{1000, 20ms, 64, 65536, 6h}};
  Harness() = default;
  // An initializer here replaces the member's default one entirely, so the clock has to be given
  // again along with the limits.
  explicit Harness(StorageMeasurementWorker::Limits limits)
      : worker([this] { return Clock::Instant(nanos.load()); }, limits) {}

  // Runs the walk to its end and returns the final update.
  StorageMeasurementUpdate measure(const StorageOverviewLocation& location, const std::string& session = "s") {
    // The session name defaults to the same "s", and beginning a known session again only returns
    // its first update. A second measurement therefore needs a fresh harness.
    auto update = worker.begin(session, location, Clock::Date{}, {});
    // The guard keeps a walk that makes no progress from hanging the test; the update then comes
    // back without a result and the caller's assertion fails.
    for (int guard = 0; !update.result && guard < 100000; ++guard)
      update = worker.step(session, StorageMeasurementPace::normal, Clock::Date{}, {});
    return update;
  }
};

// The anchor is the folder from which the path down to the measured one is checked for links.
// Without one, the measured folder serves as its own anchor.
StorageOverviewLocation at(const fs::path& folder, std::optional<fs::path> anchor = std::nullopt) {
  return {"folder", "Folder", folder, std::move(anchor)};
}

TEST(StorageMeasurementWorker, OutcomesOfFolderShapes) {
  test::FakeTree tree;
  const fs::path root = tree.root();
  fs::create_directories(root / "empty");
  tree.write("links/target", std::string(10000, 'a'));
  fs::create_symlink(root / "links/target", root / "links/link");
  // Two links that point at each other: following either would never arrive anywhere, so the walk
  // has to count links without resolving them.
  fs::create_symlink("loop-b", root / "links/loop-a");
  fs::create_symlink("loop-a", root / "links/loop-b");
  tree.write("real/inside/file", "x");
  // Makes real/inside reachable as alias/inside too. The anchor is the tree's root, so the link
  // lies on the checked part of the path and the location is refused, though the folder exists.
  fs::create_symlink(root / "real", root / "alias");
  tree.write("plain/file", "x");

  struct Case {
    const char* name;
    StorageOverviewLocation location;
    Status status;
    StorageOverviewPartialReasons reasons;
  } cases[] = {
      {"missing folder", at(root / "nothing", root), Status::missing, {}},
      {"missing anchor", at(root / "nothing/x", root / "nothing"), Status::missing, {}},
      {"empty folder", at(root / "empty", root), Status::complete, {}},
      {"symbolic link inside", at(root / "links", root), Status::partial, {Reason::excludedLinkOrMount}},
      {"path through a link", at(root / "alias/inside", root), Status::unavailable, {}},
      {"the folder is a link", at(root / "alias", root), Status::unavailable, {}},
      {"relative path", at("relative/folder", "relative"), Status::unavailable, {}},
      {"outside its anchor", at(root / "plain", root / "real"), Status::unavailable, {}},
      {"a file, not a folder", at(root / "plain/file", root), Status::unavailable, {}},
      {"no anchor means itself", at(root / "plain"), Status::complete, {}},
  };
  for (const auto& c : cases) {
    Harness harness;
    const auto update = harness.measure(c.location);
    ASSERT_TRUE(update.result) << c.name;
    EXPECT_EQ(update.result->status, c.status) << c.name;
    EXPECT_EQ(update.result->partialReasons, c.reasons) << c.name;
    // These locations are turned down before anything is read, so no count may remain. A walk that
    // becomes unavailable later does keep its entry count, as the renaming test shows.
    if (c.status == Status::missing || c.status == Status::unavailable) {
      EXPECT_EQ(update.result->allocatedBytes, 0u) << c.name;
      EXPECT_EQ(update.result->entryCount, 0) << c.name;
    }
  }
}

TEST(StorageMeasurementWorker, CountsHardLinkedFilesOnceAndSubfoldersWithTheirOwnBlocks) {
  test::FakeTree tree;
  tree.write("m/a", std::string(1 << 20, 'a'));
  fs::create_hard_link(tree.root() / "m/a", tree.root() / "m/b");
  tree.write("m/sub/c", std::string(5000, 'c'));
  // A line break and a byte that is not valid UTF-8 are both legal in a Linux file name, so the
  // walk must treat names as plain bytes.
  tree.write("m/odd\nname\xff", "z");
  Harness harness;
  const auto update = harness.measure(at(tree.root() / "m", tree.root()));
  ASSERT_TRUE(update.result);
  EXPECT_EQ(update.result->status, Status::complete);
  // The entries are a, b, sub, sub/c and the odd name. Both hard links count as entries, but their
  // shared blocks are added once, which is why b is absent from the sum below.
  EXPECT_EQ(update.result->entryCount, 5);
  EXPECT_EQ(update.result->allocatedBytes, test::allocatedBytes(tree.root() / "m/a") + test::allocatedBytes(tree.root() / "m/sub") +
                                               test::allocatedBytes(tree.root() / "m/sub/c") +
                                               test::allocatedBytes(tree.root() / "m/odd\nname\xff"));
  EXPECT_EQ(update.result->url, tree.root() / "m");
}

TEST(StorageMeasurementWorker, AMeasuredTreeAgreesWithDu) {
  test::FakeTree tree;
  tree.write("t/a/one", std::string(123456, 'a'));
  tree.write("t/a/b/two", std::string(7000, 'b'));
  tree.write("t/c/three", "c");
  fs::create_directories(tree.root() / "t/empty");
  fs::create_hard_link(tree.root() / "t/a/one", tree.root() / "t/c/one-again");
  Harness harness;
  const auto update = harness.measure(at(tree.root() / "t", tree.root()));
  ASSERT_TRUE(update.result);
  // With -s du prints one total and with -B1 it prints it in bytes. It also counts a hard-linked
  // file once, so one-again adds nothing on either side.
  const auto du = test::runProgram("du", {"-s", "-B1", (tree.root() / "t").string()}, "");
  ASSERT_EQ(du.status, 0) << du.err;
  // du also counts the measured folder itself, which the walk leaves out.
  EXPECT_EQ(update.result->allocatedBytes, std::stoull(du.out) - test::allocatedBytes(tree.root() / "t"));
  EXPECT_EQ(update.result->status, Status::complete);
}

// Listings too long for one read of the kernel, left half-read while a subfolder is walked and
// resumed slices later, still give every entry exactly once.
TEST(StorageMeasurementWorker, LongListingsResumedAcrossSlicesCountEveryEntryOnce) {
  test::FakeTree tree;
  const std::string longName(200, 'n');
  // The number at the end keeps the names distinct while each is over 200 bytes long, so 400 of
  // them make a listing of more than 80,000 bytes.
  const auto file = [&](const std::string& folder, int i) { return folder + "/" + longName + std::to_string(i); };
  // inner lies inside w/a, so the listing of w/a can be interrupted to walk another long one and
  // must then continue where it stopped.
  const std::string folders[] = {"w/a", "w/a/inner", "w/b"};
  for (const std::string& folder : folders)
    for (int i = 0; i < 400; ++i) tree.write(file(folder, i), "x");
  // Summed once the tree is complete: a folder's own blocks grow with every entry made in it.
  uint64_t expectedBytes = 0;
  int64_t expectedEntries = 0;
  for (const std::string& folder : folders) {
    for (int i = 0; i < 400; ++i) expectedBytes += test::allocatedBytes(tree.root() / file(folder, i));
    expectedBytes += test::allocatedBytes(tree.root() / folder);
    // 400 files and the folder itself; three folders make 1203 entries.
    expectedEntries += 400 + 1;
  }
  // Seven entries a slice spread the 1203 over at least 172 slices, so the listings are resumed
  // many times.
  Harness harness(StorageMeasurementWorker::Limits{7, 20ms, 64, 65536, 6h});
  const auto update = harness.measure(at(tree.root() / "w", tree.root()));
  ASSERT_TRUE(update.result);
  EXPECT_EQ(update.result->status, Status::complete);
  EXPECT_EQ(update.result->entryCount, expectedEntries);
  EXPECT_EQ(update.result->allocatedBytes, expectedBytes);
}

TEST(StorageMeasurementWorker, FoldersBelowTheDepthLimitAreCountedButNotEntered) {
  test::FakeTree tree;
  fs::path deep = tree.root() / "d";
  // Builds folders at depths 1 to 66 below d, two levels past the limit of 64, so that both the
  // folder that is refused and one hidden behind it exist.
  for (int level = 0; level < 66; ++level) deep /= "n";
  fs::create_directories(deep);
  tree.write("d/n/file", "x");
  Harness harness;
  const auto update = harness.measure(at(tree.root() / "d", tree.root()));
  ASSERT_TRUE(update.result);
  EXPECT_EQ(update.result->status, Status::partial);
  EXPECT_EQ(update.result->partialReasons, StorageOverviewPartialReasons{Reason::depthLimit});
  // Folders at depths 1 to 64 are entered; the one at depth 65 is seen (an entry) but not
  // entered, so its child at depth 66 is never seen.
  EXPECT_EQ(update.result->entryCount, 1 + 65);
}

// Runs `check` as a user whom permissions bind, and returns what it says. Root may enter any
// folder, so as root `check` runs in a child that gives up root for a user of its own, to whom
// `tree` is handed first.
std::string asAnOrdinaryUser(const fs::path& tree, const std::function<std::string()>& check) {
  // Someone who is not root is already bound by permissions, so the check can run in this process.
  if (::geteuid() != 0) return check();
  // Gives a user number from 40000 to 59999. Deriving it from the process id makes it unlikely
  // that two test runs at the same time share a user; process 20005, for example, gets 40005.
  const uid_t user = 40000 + static_cast<uid_t>(::getpid() % 20000);
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    // lchown changes a symbolic link itself; chown would follow it and could hand over a file
    // outside the tree.
    if (::lchown(entry.path().c_str(), user, user) != 0) return "cannot hand the tree over";
  }
  // The iterator yields what is inside the tree but not its top folder, which therefore needs its
  // own call.
  if (::chown(tree.c_str(), user, user) != 0) return "cannot hand the tree over";
  return test::reportFromAChild([&] {
    // The order matters: groups and group ids go first, because a process that has given up user 0
    // may no longer change them. Setting the real, effective and saved ids together leaves no root
    // id to return to.
    const bool dropped =
        ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
    return dropped ? check() : std::string("cannot give up root");
  });
}

TEST(StorageMeasurementWorker, FoldersWithoutPermissionAreInaccessible) {
  test::FakeTree tree;
  tree.write("p/open/file", "x");
  tree.write("p/closed/file", "x");
  ::chmod((tree.root() / "p/closed").c_str(), 0);
  // The check reports in words instead of using EXPECT because as root it runs in a child process,
  // where a recorded failure would not reach this one. The closed folder has mode 0, which keeps
  // out even its owner, so handing the tree over does not open it.
  const std::string outcome = asAnOrdinaryUser(tree.root(), [&]() -> std::string {
    Harness harness;
    const auto update = harness.measure(at(tree.root() / "p", tree.root()));
    if (!update.result) return "no result";
    if (update.result->status != Status::partial) return "not partial";
    if (update.result->partialReasons != StorageOverviewPartialReasons{Reason::inaccessible}) return "other reasons";
    // "open", its file and "closed"; not the file inside "closed".
    if (update.result->entryCount != 3) return "counted " + std::to_string(update.result->entryCount);
    return {};
  });
  ::chmod((tree.root() / "p/closed").c_str(), 0700);
  EXPECT_EQ(outcome, "");
}

TEST(StorageMeasurementWorker, SessionsBeginOnceCancelOnlyTheirOwnAndRepeatTheirEnding) {
  test::FakeTree tree;
  tree.write("s/a", "a");
  Harness harness;
  auto& worker = harness.worker;
  const auto first = worker.begin("one", at(tree.root() / "s", tree.root()), Clock::Date{}, {});
  // Renaming the folder now would break a reopened walk; the same session is not reopened.
  EXPECT_EQ(worker.begin("one", at(tree.root() / "elsewhere", tree.root()), Clock::Date{}, {}), first);
  // Cancelling a name that is not the running session must leave that session alone; the step that
  // follows still succeeds.
  worker.cancel("other");
  // The date passed to the step that ends the walk becomes its finishing time.
  const auto final = worker.step("one", StorageMeasurementPace::normal, Clock::Date{std::chrono::seconds(7)}, {});
  ASSERT_TRUE(final.result);
  EXPECT_EQ(final.finishedAt, Clock::Date{std::chrono::seconds(7)});
  // Another pace and an earlier date change nothing: an ended session gives back the stored
  // update, finishing time included.
  EXPECT_EQ(worker.step("one", StorageMeasurementPace::slow, Clock::Date{}, {}), final);
  worker.cancel("one");
  // Cancelling drops even an ended session, so its result can no longer be fetched and its name is
  // treated like one that was never begun.
  EXPECT_THROW(worker.step("one", StorageMeasurementPace::normal, Clock::Date{}, {}), ProcessRunner::CancellationError);
  EXPECT_THROW(worker.step("never", StorageMeasurementPace::normal, Clock::Date{}, {}), ProcessRunner::CancellationError);
  std::stop_source stop;
  stop.request_stop();
  // The stop was requested before the call, so begin must look at the token itself and not leave
  // that to the first step.
  EXPECT_THROW(worker.begin("two", at(tree.root() / "s", tree.root()), Clock::Date{}, stop.get_token()),
               ProcessRunner::CancellationError);
}

// A folder the paused walk holds given another name, the measured folder itself replaced, or a
// folder on the way to it below its anchor replaced by a link: the next slice's proof fails.
TEST(StorageMeasurementWorker, AFolderRenamedWhileThePausedWalkHoldsItEndsUnavailable) {
  const struct {
    const char* name;
    std::function<void(const fs::path& root)> change;
  } cases[] = {
      {"a held subfolder renamed", [](const fs::path& root) { fs::rename(root / "way/r/sub", root / "way/r/moved"); }},
      {"a new folder under the measured one's name",
       [](const fs::path& root) {
         fs::rename(root / "way/r", root / "way/old");
         // The replacement has a sub of its own, so merely finding folders with the expected names
         // is not enough; they must be the same folders that were opened.
         fs::create_directories(root / "way/r/sub");
       }},
      {"a link to it under its name",
       [](const fs::path& root) {
         fs::rename(root / "way/r", root / "way/old");
         // Following this link leads to the very folder the walk holds, so comparing identities
         // through it would succeed. The walk must refuse the link itself.
         fs::create_directory_symlink(root / "way/old", root / "way/r");
       }},
      {"a link on the way to it",
       [](const fs::path& root) {
         fs::rename(root / "way", root / "moved");
         fs::create_directory_symlink(root / "moved", root / "way");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeTree tree;
    for (int i = 0; i < 40; ++i) tree.write("way/r/sub/file" + std::to_string(i), "x");
    // Three entries a slice: after two slices about 6 of the 41 entries (sub and its 40 files) are
    // read, so the walk is paused inside sub when the change is made.
    Harness harness(StorageMeasurementWorker::Limits{3, 20ms, 64, 65536, 6h});
    auto& worker = harness.worker;
    // The anchor is the tree's root, which puts way among the folders to be checked; with r as its
    // own anchor the last case would not cover it.
    worker.begin("s", at(tree.root() / "way/r", tree.root()), Clock::Date{}, {});
    auto update = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
    update = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
    ASSERT_FALSE(update.result);
    // Makes sure there are bytes to lose; otherwise the zero expected after the change would prove
    // nothing.
    ASSERT_GT(update.allocatedBytes, 0u);
    c.change(tree.root());
    update = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
    ASSERT_TRUE(update.result);
    EXPECT_EQ(update.result->status, Status::unavailable);
    // Once a held folder no longer proves to be the one opened, the bytes counted so far cannot be
    // attributed to the location and are dropped, while the entry count still tells how much was
    // read.
    EXPECT_EQ(update.result->allocatedBytes, 0u);
    EXPECT_TRUE(update.result->partialReasons.empty());
    EXPECT_GT(update.result->entryCount, 0);
  }
}

TEST(StorageMeasurementWorker, SlicesKeepToTheirPaceAndAgeLimit) {
  test::FakeTree tree;
  for (int i = 0; i < 600; ++i) tree.write("big/f" + std::to_string(i), "");
  Harness harness;
  auto& worker = harness.worker;
  worker.begin("s", at(tree.root() / "big", tree.root()), Clock::Date{}, {});
  // A slow slice reads a quarter of the 1000 entries a normal one may. The clock stands still, so
  // only the entry limit can end the slice.
  EXPECT_EQ(worker.step("s", StorageMeasurementPace::slow, Clock::Date{}, {}).scannedEntries, 250);
  // scannedEntries adds up over the slices: 250 from before and the remaining 350, which fit into
  // one normal slice.
  EXPECT_EQ(worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {}).scannedEntries, 600);
  Harness old;
  old.worker.begin("s", at(tree.root() / "big", tree.root()), Clock::Date{}, {});
  // One nanosecond past the six hours since begin. The age is checked when a slice runs, so the
  // walk ends as partial at the next step, not by itself.
  old.nanos += std::chrono::nanoseconds(6h + 1ns).count();
  const auto ended = old.worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
  ASSERT_TRUE(ended.result);
  EXPECT_EQ(ended.result->status, Status::partial);
  EXPECT_EQ(ended.result->partialReasons, StorageOverviewPartialReasons{Reason::measurementAgeLimit});
}

TEST(StorageMeasurementWorker, AWalkWhoseSlicesAllStartPastTheirDeadlineStillEnds) {
  test::FakeTree tree;
  for (int i = 0; i < 5; ++i) tree.write("y/f" + std::to_string(i), "");
  // A clock that jumps past every deadline at each reading: a slice that yielded without
  // reading must read before it may yield again, or the walk would never move.
  std::atomic<long long> nanos{0};
  // Each reading moves the time on by a second, fifty times the 20 ms a slice may take. The
  // harness cannot be used because its clock stands still.
  StorageMeasurementWorker worker([&] { return Clock::Instant(nanos += 1'000'000'000); },
                                  StorageMeasurementWorker::Limits{1000, 20ms, 64, 65536, 6h});
  worker.begin("s", at(tree.root() / "y", tree.root()), Clock::Date{}, {});
  StorageMeasurementUpdate update = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
  // The first slice finds its deadline already past and yields before reading a single entry.
  EXPECT_EQ(update.scannedEntries, 0);
  // Forty slices are ample for five files if each later slice makes some progress, and a walk that
  // is stuck still leaves the loop.
  for (int slice = 0; slice < 40 && !update.result; ++slice)
    update = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
  ASSERT_TRUE(update.result);
  EXPECT_EQ(update.result->status, Status::complete);
  EXPECT_EQ(update.result->entryCount, 5);
}

TEST(StorageMeasurementWorker, TheHardLinkTableIsBounded) {
  test::FakeTree tree;
  // Three files with two names each need three places in a table that has two, so the third file
  // cannot be tracked and its blocks can no longer be counted reliably once.
  for (int i = 0; i < 3; ++i) {
    tree.write("h/f" + std::to_string(i), "x");
    fs::create_hard_link(tree.root() / ("h/f" + std::to_string(i)), tree.root() / ("h/g" + std::to_string(i)));
  }
  Harness harness(StorageMeasurementWorker::Limits{1000, 20ms, 64, 2, 6h});
  const auto update = harness.measure(at(tree.root() / "h", tree.root()));
  ASSERT_TRUE(update.result);
  EXPECT_EQ(update.result->status, Status::partial);
  EXPECT_EQ(update.result->partialReasons, StorageOverviewPartialReasons{Reason::hardlinkTrackingLimit});
}

// The options another user of the walk (the disk growth history) sets.
StorageMeasurementWorker::Limits historyLike(std::optional<int64_t> entriesPerWalk = std::nullopt) {
  StorageMeasurementWorker::Limits limits{1000, 40ms, 64, 4096, 6h};
  limits.maximumEntriesPerWalk = entriesPerWalk;
  limits.linksMakePartial = false;
  limits.countsFoldersNotEntered = true;
  return limits;
}

TEST(StorageMeasurementWorker, LinksCanBeCountedAsEntriesWithoutMakingTheWalkPartial) {
  test::FakeTree tree;
  tree.write("l/file", std::string(9000, 'f'));
  fs::create_symlink("file", tree.root() / "l/link");
  Harness harness(historyLike());
  const auto update = harness.measure(at(tree.root() / "l", tree.root()));
  ASSERT_TRUE(update.result);
  EXPECT_EQ(update.result->status, Status::complete);
  EXPECT_EQ(update.result->entryCount, 2);
  // The link is one of the two entries but adds no bytes.
  EXPECT_EQ(update.result->allocatedBytes, test::allocatedBytes(tree.root() / "l/file"));
}

TEST(StorageMeasurementWorker, FoldersLeftOutCanStillCountTheirOwnBlocks) {
  test::FakeTree tree;
  fs::path deep = tree.root() / "d";
  for (int level = 0; level < 66; ++level) deep /= "n";
  fs::create_directories(deep);
  fs::path level65 = tree.root() / "d";
  // This folder is the first one past the depth limit: both walks see it, neither enters it.
  for (int level = 0; level < 65; ++level) level65 /= "n";
  Harness plain;
  Harness history(historyLike());
  const auto without = plain.measure(at(tree.root() / "d", tree.root()));
  const auto with = history.measure(at(tree.root() / "d", tree.root()));
  ASSERT_TRUE(without.result && with.result);
  EXPECT_EQ(with.result->status, Status::partial);
  EXPECT_EQ(with.result->entryCount, without.result->entryCount);
  // Both walks see the same entries, so their totals may differ by exactly the blocks of the
  // folder at depth 65.
  EXPECT_EQ(with.result->allocatedBytes, without.result->allocatedBytes + test::allocatedBytes(level65));
}

TEST(StorageMeasurementWorker, AWalkCanBeLimitedInEntries) {
  test::FakeTree tree;
  for (int i = 0; i < 3; ++i) tree.write("e/f" + std::to_string(i), "x");
  struct Case {
    int64_t limit;
    Status status;
  } cases[] = {{3, Status::partial}, {4, Status::complete}};
  for (const auto& c : cases) {
    Harness harness(historyLike(c.limit));
    const auto update = harness.measure(at(tree.root() / "e", tree.root()));
    ASSERT_TRUE(update.result);
    EXPECT_EQ(update.result->status, c.status) << c.limit;
    EXPECT_EQ(update.result->entryCount, 3) << c.limit;
    if (c.status == Status::partial) {
      EXPECT_EQ(update.result->partialReasons, StorageOverviewPartialReasons{Reason::entryLimit});
    }
  }
}

TEST(StorageMeasurementWorker, AnInterruptedWalkKeepsWhatItCountedWhileItsFoldersProveOut) {
  test::FakeTree tree;
  for (int i = 0; i < 40; ++i) tree.write("r/sub/file" + std::to_string(i), "x");
  // Read independently of the worker, to compare the device and inode numbers it reports for the
  // opened folder.
  struct stat root {};
  ASSERT_EQ(::stat((tree.root() / "r").c_str(), &root), 0);
  for (const bool moved : {false, true}) {
    Harness harness(StorageMeasurementWorker::Limits{3, 20ms, 64, 65536, 6h});
    auto& worker = harness.worker;
    // There is no identity until begin has opened a folder.
    EXPECT_EQ(worker.rootIdentity(), std::nullopt);
    worker.begin("s", at(tree.root() / "r", tree.root()), Clock::Date{}, {});
    EXPECT_EQ(worker.rootIdentity(), (CleanupIdentity{root.st_dev, root.st_ino}));
    worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
    const auto counted = worker.step("s", StorageMeasurementPace::normal, Clock::Date{}, {});
    ASSERT_FALSE(counted.result);
    if (moved) fs::rename(tree.root() / "r/sub", tree.root() / "r/moved");
    // Interrupting checks the held folders just as a slice would, so a partial total is handed out
    // only if they are still in place.
    const auto update = worker.interrupt("s", Clock::Date{});
    ASSERT_TRUE(update.result);
    EXPECT_EQ(update.result->status, moved ? Status::unavailable : Status::partial);
    // As with an ordinary slice, a moved folder costs the bytes but not the entry count.
    EXPECT_EQ(update.result->allocatedBytes, moved ? 0u : counted.allocatedBytes);
    EXPECT_EQ(update.result->entryCount, counted.scannedEntries);
    EXPECT_EQ(worker.interrupt("s", Clock::Date{}), update) << "an ended walk repeats its ending";
    EXPECT_THROW(worker.interrupt("other", Clock::Date{}), ProcessRunner::CancellationError);
    // Puts the folder back so that the tree leaves each round as it entered it.
    if (moved) fs::rename(tree.root() / "r/moved", tree.root() / "r/sub");
  }
}

}  // namespace
}  // namespace vesk
