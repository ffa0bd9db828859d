/*
 * Checks how a volume reading is built, first from given totals, including the inputs that yield
 * none, then from a real folder. The second test makes its own stat and totals calls on the same
 * folder to compare against, and also tries a missing path and a FIFO.
 */
#include "Core/DiskHistory/DiskHistoryVolumeReading.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

constexpr double kNow = 794'016'000;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(DiskHistoryVolumeReading, WhatMakesAReading) {
  struct Case {
    const char* name;
    VolumeInfo::Totals totals;
    std::optional<std::string> identity;
    bool reading;
    // Used is the total less the free space, so {1000, 600, 500} gives 400 + 500 = 900. It stays 0
    // in rows that expect no reading, where it is not compared.
    std::uint64_t total = 0;  // as df counts it: used + available to the user
  } cases[] = {
      {"an ordinary volume, 100 reserved for root", {1000, 600, 500}, "ID", true, 900},
      {"nothing reserved", {1000, 600, 600}, "ID", true, 1000},
      {"a full volume", {1000, 0, 0}, "ID", true, 1000},
      {"full to the user, root's reserve left", {1000, 50, 0}, "ID", true, 950},
      {"no identity", {1000, 600, 500}, std::nullopt, false},
      {"an empty identity", {1000, 600, 500}, "", false},
      {"no blocks", {0, 0, 0}, "ID", false},
      {"more available than total", {1000, 1001, 1001}, "ID", false},
      {"a total beyond 64 bits", {kMax, 10, 10}, "ID", false},
      {"available beyond 64 bits", {1000, 10, kMax}, "ID", false},
  };
  for (const auto& c : cases) {
    const auto reading = DiskHistoryVolumeReading::from(c.totals, c.identity, 77, kNow);
    ASSERT_EQ(reading.has_value(), c.reading) << c.name;
    // Rejected rows stop here; one of them has no identity, and dereferencing it below would be
    // undefined behaviour.
    if (!reading) continue;
    EXPECT_EQ(reading->sample, (DiskHistoryVolumeSample{kNow, *c.identity, c.total, c.totals.available})) << c.name;
    EXPECT_EQ(reading->device, 77u) << c.name;
  }
}

TEST(DiskHistoryVolumeReading, ReadsTheVolumeOfAFolderAsDfCountsIt) {
  test::FakeTree tree;
  const auto reading = DiskHistoryVolumeReading::read(tree.root(), kNow);
  ASSERT_TRUE(reading);
  struct stat status {};
  ASSERT_EQ(::stat(tree.root().c_str(), &status), 0);
  EXPECT_EQ(reading->device, status.st_dev);
  EXPECT_EQ(reading->sample.date, kNow);
  EXPECT_FALSE(reading->sample.volumeID.empty());
  const auto totals = VolumeInfo::totals(tree.root());
  ASSERT_TRUE(totals.totals);
  EXPECT_EQ(reading->sample.totalBytes, totals.totals->userCapacity());
  EXPECT_FALSE(DiskHistoryVolumeReading::read(tree.root() / "missing", kNow));
  // Opening a FIFO for reading normally blocks until a writer opens it, and none does here, so a
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo((tree.root() / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(DiskHistoryVolumeReading::read(tree.root() / "fifo", kNow)) << "a FIFO is not waited on";
}

}  // namespace
}  // namespace vesk
