/*
 * Checks the timeline of the usage widget: one read of the stored limits is spread over an hour of
 * entries, so the widget can redraw with a later date without reading again. The tests pass in the
 * loader as a lambda, which lets them count reads or return nothing. The built-in sample stands in
 * for missing data in snapshot(), but not in a timeline.
 */
#include "Widget/UsageTimelineProvider.h"

#include <gtest/gtest.h>

#include "tests/support/ManualClock.h"

using namespace vesk;

namespace {
// Holds no date from a clock and no random value, so two calls compare equal and a test can call
// it again for the expected value.
UsageSnapshot stored() {
  ProviderUsage claude;
  claude.provider = Provider::claude;
  claude.windows = {{"claude-5h", 300, std::nullopt, 10, std::nullopt}};
  return UsageSnapshot{{claude}};
}
}  // namespace

TEST(UsageTimelineProvider, TwelveEntriesFiveMinutesApartSharingOneReadAndReloadAtEnd) {
  ManualClock clock;
  int reads = 0;
  auto timeline = UsageTimelineProvider::getTimeline(clock, [&] {
    ++reads;
    return std::optional<UsageSnapshot>(stored());
  });
  EXPECT_EQ(reads, 1);
  ASSERT_EQ(timeline.entries.size(), 12u);
  for (std::size_t i = 0; i < timeline.entries.size(); ++i) {
    // The last index is 11, which gives 3,300 seconds: the 55 minutes checked below.
    EXPECT_EQ(timeline.entries[i].date, clock.now() + std::chrono::seconds(300 * i)) << i;
    EXPECT_EQ(timeline.entries[i].snapshot, stored()) << i;
  }
  EXPECT_EQ(timeline.entries.back().date, clock.now() + std::chrono::minutes(55));
  EXPECT_EQ(timeline.policy, ReloadPolicy::atEnd());
}

TEST(UsageTimelineProvider, MissingFileGivesEntriesWithoutSnapshotButTheSnapshotCallFallsBackToTheSample) {
  ManualClock clock;
  auto none = [] { return std::optional<UsageSnapshot>(); };
  auto some = [] { return std::optional<UsageSnapshot>(stored()); };
  auto timeline = UsageTimelineProvider::getTimeline(clock, none);
  ASSERT_EQ(timeline.entries.size(), 12u);
  // The entries are still made, but stay empty, so the widget can say that data is missing instead
  // of showing sample numbers as real ones.
  for (const auto& entry : timeline.entries) EXPECT_FALSE(entry.snapshot);

  EXPECT_EQ(UsageTimelineProvider::snapshot(false, clock.now(), none).snapshot, UsageTimelineProvider::preview());
  EXPECT_EQ(UsageTimelineProvider::snapshot(false, clock.now(), some).snapshot, stored());
  // The true flag asks for the sample even though the loader has data.
  EXPECT_EQ(UsageTimelineProvider::snapshot(true, clock.now(), some).snapshot, UsageTimelineProvider::preview());
}

TEST(UsageTimelineProvider, SampleHasBothProvidersWithTheirWindows) {
  const auto& sample = UsageTimelineProvider::preview();
  // Comparing addresses checks that each call returns the same object, so holding a reference to
  // it is fine.
  EXPECT_EQ(&sample, &UsageTimelineProvider::preview());
  ASSERT_EQ(sample.providers.size(), 2u);
  EXPECT_EQ(sample.providers[0].provider, Provider::claude);
  EXPECT_EQ(sample.providers[0].windows.size(), 2u);
  EXPECT_EQ(sample.providers[1].provider, Provider::codex);
  ASSERT_TRUE(sample.providers[1].credits);
  EXPECT_EQ(sample.providers[1].credits->balance.toDouble(), 120);
  for (const auto& usage : sample.providers) {
    EXPECT_FALSE(usage.error);
    EXPECT_FALSE(usage.setup);
  }
}
