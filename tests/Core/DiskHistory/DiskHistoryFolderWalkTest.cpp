/*
 * Runs folder walks over real temporary trees and checks the sample each one ends with. A walk is
 * started on a folder and then stepped; step answers nothing while entries remain and a sample
 * once the walk has ended, and interrupt ends it early with the counts so far. The wall-clock time
 * is passed in by the caller, so age limits are tested without waiting. Sizes are compared with
 * the blocks the file system really allocated, because those differ between machines.
 */
#include "Core/DiskHistory/DiskHistoryFolderWalk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stop_token>

#include "Platform/ProcessRunner.h"
#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Status = DiskHistoryMeasurementStatus;

constexpr double kStart = 794'016'000;

// Follows links, as stat does. It uses EXPECT and not ASSERT because a fatal assertion can only
// stand in a function returning void.
struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// The injected clock stands still, as no test changes nanos, so time passing on it plays no part
// in where a slice ends. The device is that of the tree's root, which the walk is told to expect.
struct DiskHistoryWalkTest : ::testing::Test {
  test::FakeTree tree;
  std::atomic<long long> nanos{1'000'000'000};
  std::uint64_t device = statusOf(tree.root()).st_dev;

  // The anchor defaults to the tree's root and the device to the real one, so a test names only
  // what it wants to be wrong.
  std::unique_ptr<DiskHistoryFolderWalk> start(const fs::path& folder, std::optional<fs::path> anchor = std::nullopt,
                                               std::optional<std::uint64_t> onDevice = std::nullopt) {
    return DiskHistoryFolderWalk::start({"downloads", "Downloads", folder, anchor.value_or(tree.root())}, "VOL",
                                        onDevice.value_or(device), kStart, [this] { return Clock::Instant(nanos.load()); });
  }
  // Steps to the end, a minute of the wall clock per slice.
  DiskHistoryFolderSample finish(DiskHistoryFolderWalk& walk) {
    // The bound only catches a walk that never ends: at a minute a slice, slice 361 lies at 21,660
    // s, past the six hours after which a walk gives up.
    for (int slice = 1; slice < 10'000; ++slice) {
      if (auto sample = walk.step(kStart + slice * 60.0, {})) return *sample;
    }
    ADD_FAILURE() << "the walk did not end";
    return {};
  }
};

TEST_F(DiskHistoryWalkTest, OutcomesOfFolders) {
  tree.write("plain/file", std::string(5000, 'x'));
  fs::create_symlink("file", tree.root() / "plain/link");
  fs::create_directories(tree.root() / "empty");
  fs::create_symlink(tree.root() / "plain", tree.root() / "alias");
  // A folder that is absent is missing, while one that exists but may not be walked is
  // unavailable: reached through a link, outside its anchor, or on another device. device + 1 is
  // simply a number that differs from the real one.
  struct Case {
    const char* name;
    fs::path folder;
    std::optional<fs::path> anchor;
    std::optional<std::uint64_t> device;
    Status status;
    bool hasRoot;
  } cases[] = {
      {"a folder with a file and a link", tree.root() / "plain", std::nullopt, std::nullopt, Status::complete, true},
      {"an empty folder", tree.root() / "empty", std::nullopt, std::nullopt, Status::complete, true},
      {"a folder this system does not have", fs::path(), std::nullopt, std::nullopt, Status::missing, false},
      {"a missing folder", tree.root() / "gone", std::nullopt, std::nullopt, Status::missing, false},
      {"a link on the way", tree.root() / "alias", std::nullopt, std::nullopt, Status::unavailable, false},
      {"outside its anchor", tree.root() / "plain", tree.root() / "empty", std::nullopt, Status::unavailable, false},
      {"on another device than the volume", tree.root() / "plain", std::nullopt, device + 1, Status::unavailable, false},
  };
  for (const auto& c : cases) {
    auto walk = start(c.folder, c.anchor, c.device);
    const DiskHistoryFolderSample sample = finish(*walk);
    EXPECT_EQ(sample.status, c.status) << c.name;
    EXPECT_EQ(sample.locationID, "downloads") << c.name;
    EXPECT_EQ(sample.volumeID, "VOL") << c.name;
    // The root is identified by its inode number as text. The folder is looked up only where a
    // root is expected, as stat would fail on the missing ones.
    EXPECT_EQ(sample.rootID, c.hasRoot ? std::to_string(statusOf(c.folder).st_ino) : "unavailable") << c.name;
  }
  auto walk = start(tree.root() / "plain");
  const auto sample = finish(*walk);
  EXPECT_EQ(sample.scannedEntries, 2) << "the link is an entry";
  // Neither the link nor the blocks of the starting folder itself are in the sum, only those of
  // the file.
  EXPECT_EQ(sample.allocatedBytes, test::allocatedBytes(tree.root() / "plain/file")) << "without bytes";
}

TEST_F(DiskHistoryWalkTest, HardLinkedFilesCountOnceAndDeepFoldersTheirOwnBlocks) {
  tree.write("t/a", std::string(70000, 'a'));
  fs::create_hard_link(tree.root() / "t/a", tree.root() / "t/b");
  fs::create_hard_link(tree.root() / "t/a", tree.root() / "t/c");
  fs::path deep = tree.root() / "t";
  // One level more than the walk can see, so that the folder at its limit really has something
  // left inside.
  for (int level = 1; level <= 66; ++level) deep /= "n";
  fs::create_directories(deep);
  std::uint64_t folders = 0;
  fs::path level = tree.root() / "t";
  for (int depth = 1; depth <= 65; ++depth) {
    level /= "n";
    // Folders add their own blocks. Levels 1 to 65 are summed, as the walk counts them; level 66
    // is never seen.
    folders += test::allocatedBytes(level);
  }
  auto walk = start(tree.root() / "t");
  const auto sample = finish(*walk);
  // The root and 64 levels below it are entered; the folder 65 levels down is counted, not entered.
  EXPECT_EQ(sample.status, Status::partial);
  // The three names of the one file are three entries, though its blocks are added once; with 65
  // folders that makes 68.
  EXPECT_EQ(sample.scannedEntries, 3 + 65);
  EXPECT_EQ(sample.allocatedBytes, test::allocatedBytes(tree.root() / "t/a") + folders);
}

TEST_F(DiskHistoryWalkTest, AWalkTooOldOrFromTheFutureEndsPartial) {
  tree.write("w/file", "x");
  // Just past the six hours, and a second before the start, as after the clock was set back.
  // Either way the first step must end the walk.
  for (const double now : {kStart + 21'600.001, kStart - 1}) {
    auto walk = start(tree.root() / "w");
    const auto sample = walk->step(now, {});
    ASSERT_TRUE(sample) << now;
    EXPECT_EQ(sample->status, Status::partial) << now;
    // The sample carries the time of the step that ended the walk, even one earlier than its
    // start.
    EXPECT_EQ(sample->date, now);
  }
  auto walk = start(tree.root() / "w");
  EXPECT_TRUE(walk->step(kStart + 21'600, {})) << "exactly six hours is still a slice";
}

TEST_F(DiskHistoryWalkTest, LargeTreesTakeSeveralSlicesAndEndingsRepeat) {
  // At 1,000 entries a slice, 2,500 files take slices of 1,000, 1,000 and 500, so the third step
  // is the first to answer.
  for (int i = 0; i < 2'500; ++i) tree.write("big/f" + std::to_string(i), "");
  auto walk = start(tree.root() / "big");
  EXPECT_FALSE(walk->step(kStart + 1, {})) << "1,000 entries a slice";
  EXPECT_FALSE(walk->step(kStart + 2, {}));
  const auto last = walk->step(kStart + 3, {});
  ASSERT_TRUE(last);
  EXPECT_EQ(last->status, Status::complete);
  EXPECT_EQ(last->scannedEntries, 2'500);
  // An ended walk can be stepped again: the result stays and only the date follows the call.
  const auto again = walk->step(kStart + 99, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->date, kStart + 99);
  EXPECT_EQ(again->status, last->status);
  EXPECT_EQ(again->allocatedBytes, last->allocatedBytes);
  EXPECT_EQ(again->scannedEntries, last->scannedEntries);
  // Interrupting after the end must not turn a complete result into a partial one.
  EXPECT_EQ(walk->interrupt(kStart + 100).status, Status::complete);
}

TEST_F(DiskHistoryWalkTest, AFolderMovedBetweenSlicesMakesTheWalkUnavailable) {
  // More files than one slice takes, so the first step stops inside m/sub and the rename happens
  // while the walk still has work there.
  for (int i = 0; i < 1'500; ++i) tree.write("m/sub/f" + std::to_string(i), std::string(100, 'x'));
  auto walk = start(tree.root() / "m");
  ASSERT_FALSE(walk->step(kStart + 1, {}));
  fs::rename(tree.root() / "m/sub", tree.root() / "m/moved");
  const auto sample = walk->step(kStart + 2, {});
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->status, Status::unavailable);
  // The bytes gathered so far are dropped, since they no longer describe one tree; the entry count
  // stays.
  EXPECT_EQ(sample->allocatedBytes, 0u);
  EXPECT_GT(sample->scannedEntries, 0);
}

TEST_F(DiskHistoryWalkTest, CancellationLeavesTheWalkToGoOnAndAnInterruptKeepsItsCounts) {
  for (int i = 0; i < 1'500; ++i) tree.write("c/f" + std::to_string(i), std::string(100, 'x'));
  auto walk = start(tree.root() / "c");
  std::stop_source stop;
  stop.request_stop();
  // The stop is raised before the step, which throws without ending the walk or using up entries:
  // the next step still takes a full slice, and the interrupt finds exactly 1,000 of the 1,500.
  EXPECT_THROW(walk->step(kStart + 1, stop.get_token()), ProcessRunner::CancellationError);
  ASSERT_FALSE(walk->step(kStart + 2, {}));
  const auto sample = walk->interrupt(kStart + 3);
  EXPECT_EQ(sample.status, Status::partial);
  EXPECT_EQ(sample.scannedEntries, 1'000);
  EXPECT_GT(sample.allocatedBytes, 0u);
  EXPECT_EQ(sample.date, kStart + 3);
}

}  // namespace
}  // namespace vesk
