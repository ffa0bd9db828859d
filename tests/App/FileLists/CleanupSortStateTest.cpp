// The order of the cleanup window's lists: activity values and the cloud drive's order.
#include "App/FileLists/CleanupSortState.h"

#include <gtest/gtest.h>

#include "tests/App/Cleanup/CleanupHarness.h"

namespace vesk {
namespace {

using test::candidate;

TEST(CleanupSortStateTest, ActivityValuesAndTheCloudOrder) {
  CleanupSortState sort;
  sort.cleanupSort = CleanupSortState::Field::activity;
  CleanupCandidate dated = candidate("dated", 1);
  CleanupCandidate epoch = candidate("epoch", 1);
  // A last use at the epoch, or five seconds before it, ranks as undated. Taken as real dates,
  // these two would come ahead of the dated one in one of the directions.
  epoch.lastUsed = Dates::Date{};
  CleanupCandidate before = candidate("before", 1);
  before.lastUsed = Dates::fromSecondsSince1970(-5);
  for (const auto direction : kCleanupSortDirections) {
    sort.cleanupDirection = direction;
    const auto ordered = sort.orderedCandidates({epoch, before, dated}, "en");
    EXPECT_EQ(ordered[0].url, dated.url);  // undated ones follow in either direction
  }
  ICloudLocalCandidate copy{"/d/x", 1, ICloudCandidateSnapshot{}};
  // Seconds and nanoseconds are joined: 10 s and 500,000,000 ns give 10.5 s.
  copy.snapshot->stamp.modified.seconds = 10;
  copy.snapshot->stamp.modified.nanoseconds = 500000000;
  EXPECT_EQ(CleanupSortState::modified(copy), Dates::fromSecondsSince1970(10.5));
  // Activity is unavailable both without a summary and with an empty one.
  EXPECT_FALSE(CleanupSortState::cloudActivityAvailable(std::nullopt));
  EXPECT_FALSE(CleanupSortState::cloudActivityAvailable(ICloudStorageSummary{}));
}

}  // namespace
}  // namespace vesk
