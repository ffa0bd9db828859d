/*
 * Checks when the publisher writes its snapshot file and when it leaves the file alone. `save`
 * returns true for a write and false when the file already holds the snapshot, and it throws when
 * the write fails. The tests hold that result against the file itself: its inode, mode and bytes.
 */
#include "App/Providers/SnapshotPublisher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

// The date is fixed, so two calls with the same percentage give equal snapshots and the percentage
// is the one thing that can differ.
UsageSnapshot withWindow(double percent) {
  UsageSnapshot snapshot;
  snapshot.apply(ProviderReading{.windows = {UsageWindow{.id = "w", .usedPercent = percent}}}, Provider::codex,
                 Dates::fromSecondsSince1970(1'800'000'000));
  return snapshot;
}

struct SnapshotPublisherTest : ::testing::Test {
  test::TempHome home;
  std::filesystem::path file = home.root() / "snapshot.json";
  SnapshotPublisher publisher{JsonFileStore(home.root(), "snapshot.json", {.maxBytes = 1u << 20, .durable = false})};
};

TEST_F(SnapshotPublisherTest, WritesOnlyWhatChanged) {
  EXPECT_TRUE(publisher.save(withWindow(10)));
  struct stat written {};
  ASSERT_EQ(::stat(file.c_str(), &written), 0);
  // The mask keeps the permission bits: the owner may read and write, nobody else has access.
  EXPECT_EQ(written.st_mode & 0777, 0600u);
  EXPECT_FALSE(publisher.save(withWindow(10)));
  struct stat again {};
  ::stat(file.c_str(), &again);
  EXPECT_EQ(again.st_ino, written.st_ino);  // untouched
  EXPECT_TRUE(publisher.save(withWindow(11)));
  EXPECT_EQ(test::readText(file), nlohmann::json(withWindow(11)).dump());
}

TEST_F(SnapshotPublisherTest, RewritesAFileThatWasRemovedOrReplaced) {
  ASSERT_TRUE(publisher.save(withWindow(10)));
  // The snapshot equals the last one saved, so remembering the content is not enough; the
  // publisher has to notice that its file is gone.
  std::filesystem::remove(file);
  EXPECT_TRUE(publisher.save(withWindow(10)));
  EXPECT_TRUE(std::filesystem::exists(file));
  // Someone else put a file of the same size there.
  const auto ours = test::readText(file);
  const auto other = home.root() / "other.json";
  // Blanks of the same length, moved into place as a different file, so a check of the size alone
  // would miss the change.
  test::writeText(other, std::string(ours.size(), ' '));
  std::filesystem::rename(other, file);
  EXPECT_TRUE(publisher.save(withWindow(10)));
  EXPECT_EQ(test::readText(file), ours);
}

TEST_F(SnapshotPublisherTest, FailsWithoutAContainerAndRetriesAFailedWrite) {
  const auto blocked = home.root() / "container";
  test::writeText(blocked, "a file where the container belongs");
  // The folder's path is taken by a regular file, so the folder cannot be made. Once that file is
  // removed, the same publisher creates the folder itself.
  SnapshotPublisher nowhere(JsonFileStore(blocked, "snapshot.json", {.maxBytes = 1u << 20}));
  EXPECT_THROW(nowhere.save(withWindow(1)), std::filesystem::filesystem_error);
  std::filesystem::remove(blocked);
  EXPECT_TRUE(nowhere.save(withWindow(1)));
  EXPECT_FALSE(nowhere.save(withWindow(1)));

  // A write that failed (a folder in the file's place) is tried again by the next save.
  ASSERT_TRUE(publisher.save(withWindow(2)));
  std::filesystem::remove(file);
  // A folder with something in it cannot be replaced by a file, which makes the next write fail.
  std::filesystem::create_directories(file / "inside");
  EXPECT_THROW(publisher.save(withWindow(2)), std::system_error);
  std::filesystem::remove_all(file);
  // The same snapshot again: neither the earlier success nor the failed attempt may make the
  // publisher believe it is on disk.
  EXPECT_TRUE(publisher.save(withWindow(2)));
  EXPECT_EQ(test::readText(file), nlohmann::json(withWindow(2)).dump());
}

}  // namespace
