/*
 * Pins down the rules by which DiskHistoryState accepts disk measurements and thins them out. The
 * helpers volume and folder build samples that are valid by default, so a case spells out what it
 * varies. The tests pass lists to normalize with a fixed current time, then read back the
 * survivors, often telling them apart by their byte counts. Normalizing drops invalid samples and
 * those outside the time window, keeps one sample per bucket, orders by date and caps the lists.
 * Expected buckets rest on kNow being a midnight in UTC.
 */
#include "Core/DiskHistory/DiskHistoryState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vesk {
namespace {

using Status = DiskHistoryMeasurementStatus;

// 2026-03-01 00:00:00 UTC in seconds since 2001: a multiple of every bucket width.
constexpr double kNow = 794'016'000;
constexpr double kMinute = 60;
constexpr double kHour = 3'600;
constexpr double kDay = 86'400;
constexpr std::uint64_t kTotal = 500'000'000'000ULL;

// The parameters put available before total, but the struct is filled with total first, so
// volume(kNow, 1, 2) means 1 byte available out of 2. Mixing up the two orders turns valid samples
// into ones with more available than total, which are refused.
DiskHistoryVolumeSample volume(double date, std::uint64_t available = 100, std::uint64_t total = kTotal,
                               std::string id = "VOL") {
  return {date, std::move(id), total, available};
}

DiskHistoryFolderSample folder(double date, std::uint64_t bytes = 10, std::string location = "downloads",
                               std::string root = "42", Status status = Status::complete) {
  return {date, "VOL", std::move(location), std::move(root), bytes, status, 7};
}

// The length limit counts bytes, with 256 still accepted. White space makes an identifier invalid
// only when nothing else is in it, while a single zero character is enough to refuse it.
TEST(DiskHistoryState, IdentifierRule) {
  struct Case {
    const char* name;
    std::string identifier;
    bool valid;
  } cases[] = {
      {"plain", "ABCD-1234", true},
      {"256 bytes", std::string(256, 'a'), true},
      {"257 bytes", std::string(257, 'a'), false},
      {"256 bytes of two-byte letters", std::string(128, '\xC3') /* placeholder, replaced below */, true},
      {"empty", "", false},
      {"only spaces", "   ", false},
      {"only white space and line breaks", "\t\n\r\v\f \xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xC2\xA0\xE3\x80\x80", false},
      {"spaces around letters", "  vol  ", true},
      {"a zero character", std::string("vo\0l", 4), false},
      {"a zero character alone", std::string(1, '\0'), false},
      {"a zero-width space is not white space", "\xE2\x80\x8B", true},
  };
  // Repeating the two-byte letter 128 times gives exactly 256 bytes. Index 3 has to stay the row
  // of two-byte letters: a row inserted above it would make this assignment overwrite another
  // case.
  std::string twoByte;
  for (int i = 0; i < 128; ++i) twoByte += "\xC3\xA9";
  cases[3].identifier = twoByte;
  for (const auto& c : cases) EXPECT_EQ(DiskHistoryState::valid(c.identifier), c.valid) << c.name;
  // The test never changes the identifier.
  DiskHistoryState state;
  state.volumeSamples = {volume(kNow, 1, 2, "  vol  ")};
  state.normalize(kNow);
  ASSERT_EQ(state.volumeSamples.size(), 1u);
  EXPECT_EQ(state.volumeSamples[0].volumeID, "  vol  ");
}

TEST(DiskHistoryState, SampleValidity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One more than the largest signed 64-bit integer. An unsigned field can hold it, but validity
  // stops at 2^63 - 1 for a volume's total and for a folder's allocated bytes, so the tables test
  // both sides of that edge.
  constexpr std::uint64_t k2p63 = 9'223'372'036'854'775'808ULL;
  struct VolumeCase {
    const char* name;
    DiskHistoryVolumeSample sample;
    bool valid;
  } volumes[] = {
      {"ordinary", volume(kNow, 1, 2), true},
      {"total 0", volume(kNow, 0, 0), false},
      {"total 2^63", volume(kNow, 1, k2p63), false},
      {"total 2^63 - 1", volume(kNow, 1, k2p63 - 1), true},
      {"available equal to total", volume(kNow, 2, 2), true},
      {"available one more than total", volume(kNow, 3, 2), false},
      {"date not a number", volume(nan, 1, 2), false},
      {"date infinite", volume(inf, 1, 2), false},
      {"identifier blank", volume(kNow, 1, 2, " "), false},
  };
  for (const auto& c : volumes) EXPECT_EQ(DiskHistoryState::valid(c.sample), c.valid) << c.name;

  // The helper has no parameter for scannedEntries, so an otherwise valid sample is changed after
  // it is built. The negative count is then the sole reason for its refusal.
  DiskHistoryFolderSample negative = folder(kNow);
  negative.scannedEntries = -1;
  struct FolderCase {
    const char* name;
    DiskHistoryFolderSample sample;
    bool valid;
  } folders[] = {
      {"complete", folder(kNow), true},
      {"partial", folder(kNow, 10, "downloads", "42", Status::partial), true},
      {"missing with root unavailable", folder(kNow, 0, "logs", "unavailable", Status::missing), true},
      {"allocated 2^63", folder(kNow, k2p63), false},
      {"allocated 2^63 - 1", folder(kNow, k2p63 - 1), true},
      {"scanned entries -1", negative, false},
      {"empty location", folder(kNow, 1, ""), false},
      {"empty root", folder(kNow, 1, "logs", ""), false},
      {"date not a number", folder(nan), false},
  };
  for (const auto& c : folders) EXPECT_EQ(DiskHistoryState::valid(c.sample), c.valid) << c.name;
}

// Both ends of the window belong to it: 35 days back is 35 * 86,400 = 3,024,000 s, and a date up
// to 300 s ahead is tolerated. One millisecond beyond either end drops the sample, for volumes and
// folders alike.
TEST(DiskHistoryState, NormalizationKeepsTheWindowInclusive) {
  struct Case {
    const char* name;
    double date;
    bool kept;
  } cases[] = {
      {"exactly 35 days old", kNow - 3'024'000, true},
      {"a millisecond older", kNow - 3'024'000 - 0.001, false},
      {"exactly 300 s ahead", kNow + 300, true},
      {"a millisecond further ahead", kNow + 300.001, false},
  };
  for (const auto& c : cases) {
    DiskHistoryState state;
    state.volumeSamples = {volume(c.date)};
    state.folderSamples = {folder(c.date)};
    state.normalize(kNow);
    EXPECT_EQ(state.volumeSamples.size(), c.kept ? 1u : 0u) << c.name;
    EXPECT_EQ(state.folderSamples.size(), c.kept ? 1u : 0u) << c.name;
  }
}

// Bucket width grows with age: five minutes for the rows one day back, an hour for those three
// days back. Since kNow - kDay is a midnight, minutes 1 and 4 share the bucket from 0 to 5, while
// 4 and 6 lie on either side of its edge. Three days back, minutes 5 and 55 still share one hour.
// Volume and capacity are part of the bucket's key. The newest date wins wherever it stands in the
// list; on equal dates the earlier entry wins.
TEST(DiskHistoryState, EachBucketKeepsItsNewestSample) {
  struct Case {
    const char* name;
    std::vector<DiskHistoryVolumeSample> samples;
    std::vector<std::uint64_t> survivors;  // availableBytes, oldest first
  } cases[] = {
      {"10:01 and 10:04 within two days", {volume(kNow - kDay + 1 * kMinute, 1), volume(kNow - kDay + 4 * kMinute, 2)}, {2}},
      {"10:04 and 10:06 within two days", {volume(kNow - kDay + 4 * kMinute, 1), volume(kNow - kDay + 6 * kMinute, 2)}, {1, 2}},
      {"the same pair three days back, one an hour",
       {volume(kNow - 3 * kDay + 1 * kMinute, 1), volume(kNow - 3 * kDay + 4 * kMinute, 2)},
       {2}},
      {"10:05 and 10:55 three days back", {volume(kNow - 3 * kDay + 5 * kMinute, 1), volume(kNow - 3 * kDay + 55 * kMinute, 2)}, {2}},
      {"the newer comes first in the list", {volume(kNow - kDay + 4 * kMinute, 2), volume(kNow - kDay + 1 * kMinute, 1)}, {2}},
      {"same date: the first in the list stays", {volume(kNow - kDay, 1), volume(kNow - kDay, 2)}, {1}},
      {"other capacities share no bucket",
       {volume(kNow - kDay + 1 * kMinute, 1, 1000), volume(kNow - kDay + 2 * kMinute, 2, 999)},
       {1, 2}},
      {"other volumes share no bucket",
       {volume(kNow - kDay + 1 * kMinute, 1, kTotal, "A"), volume(kNow - kDay + 2 * kMinute, 2, kTotal, "B")},
       {1, 2}},
      {"canonically equivalent volumes share a bucket",
       {volume(kNow - kDay + 1 * kMinute, 1, kTotal, "caf\xC3\xA9"), volume(kNow - kDay + 2 * kMinute, 2, kTotal, "cafe\xCC\x81")},
       {2}},
  };
  for (auto& c : cases) {
    DiskHistoryState state;
    state.volumeSamples = c.samples;
    state.normalize(kNow);
    // The available bytes act as labels for the samples, so this comparison checks both which ones
    // survive and that they come out oldest first.
    std::vector<std::uint64_t> survivors;
    for (const auto& sample : state.volumeSamples) survivors.push_back(sample.availableBytes);
    EXPECT_EQ(survivors, c.survivors) << c.name;
  }
}

TEST(DiskHistoryState, FolderBucketsAreSixHoursFromMidnightUtc) {
  DiskHistoryState state;
  // Hours 1 and 5 fall in the bucket from 0 to 6, where the later sample, 2, wins. Hour 6 opens
  // the next bucket, so 3 survives. Samples 4 and 5 lie in that same stretch of time but survive
  // too, because another location or another root makes a separate key.
  state.folderSamples = {folder(kNow - kDay + 1 * kHour, 1), folder(kNow - kDay + 5 * kHour, 2),
                         folder(kNow - kDay + 6 * kHour, 3), folder(kNow - kDay + 7 * kHour, 4, "logs"),
                         folder(kNow - kDay + 8 * kHour, 5, "downloads", "43")};
  state.normalize(kNow);
  std::vector<std::uint64_t> survivors;
  for (const auto& sample : state.folderSamples) survivors.push_back(sample.allocatedBytes);
  EXPECT_EQ(survivors, (std::vector<std::uint64_t>{2, 3, 4, 5}));
}

TEST(DiskHistoryState, EqualDatesOrderByKeyAsText) {
  DiskHistoryState state;
  // The samples go in as the exact reverse of the expected order, so a sort that looked at the
  // date alone and left ties in place would fail.
  state.volumeSamples = {volume(kNow, 1, 999), volume(kNow, 2, 1000), volume(kNow, 3, 1000, "A")};
  state.normalize(kNow);
  ASSERT_EQ(state.volumeSamples.size(), 3u);
  // "A\0 1000" < "VOL\0 1000" < "VOL\0 999": capacities compare as decimal text.
  EXPECT_EQ(state.volumeSamples[0].availableBytes, 3u);
  EXPECT_EQ(state.volumeSamples[1].totalBytes, 1000u);
  EXPECT_EQ(state.volumeSamples[2].totalBytes, 999u);
}

TEST(DiskHistoryState, CapsKeepTheNewest) {
  DiskHistoryState state;
  // Distinct capacities and locations: every sample has a bucket of its own.
  for (int i = 0; i < 5'000; ++i)
    state.volumeSamples.push_back(volume(kNow - (i % 500) * 300.0, 1, kTotal - static_cast<std::uint64_t>(i)));
  // The steps of 1,000 s reach back 1,499,000 s, about 17 days. That is inside the 35-day window,
  // so the cap alone decides how many folder samples remain.
  for (int i = 0; i < 1'500; ++i) state.folderSamples.push_back(folder(kNow - i * 1'000.0, 1, "l" + std::to_string(i)));
  state.normalize(kNow);
  // The 5,000 volume samples share 500 dates, ten to a date. Dropping 904 of them removes the 90
  // oldest dates and four samples of the next one, so the newest date must still be at the end.
  ASSERT_EQ(state.volumeSamples.size(), 4'096u);
  EXPECT_EQ(state.volumeSamples.back().date, kNow);
  ASSERT_EQ(state.folderSamples.size(), 1'024u);
  EXPECT_EQ(state.folderSamples.back().date, kNow);
  for (size_t i = 1; i < state.volumeSamples.size(); ++i)
    ASSERT_LE(state.volumeSamples[i - 1].date, state.volumeSamples[i].date);
}

// The alert date follows looser rules than a sample: one an hour ahead stays, although samples are
// dropped beyond 300 s ahead. An infinite date or one 36 days back is cleared.
TEST(DiskHistoryState, AlertDateAndSchema) {
  struct Case {
    const char* name;
    std::optional<double> alert;
    std::optional<double> after;
  } cases[] = {
      {"36 days back is forgotten", kNow - 36 * kDay, std::nullopt},
      {"an hour ahead stays", kNow + kHour, kNow + kHour},
      {"not finite is forgotten", std::numeric_limits<double>::infinity(), std::nullopt},
      {"yesterday stays", kNow - kDay, kNow - kDay},
  };
  for (const auto& c : cases) {
    DiskHistoryState state;
    state.lastAlertDate = c.alert;
    state.normalize(kNow);
    EXPECT_EQ(state.lastAlertDate, c.after) << c.name;
  }

  // A state with another schema version is emptied as a whole. Its sample and alert date would be
  // kept under the current version, so their loss comes from the version alone.
  DiskHistoryState other;
  other.schemaVersion = 2;
  other.volumeSamples = {volume(kNow)};
  other.lastAlertDate = kNow;
  other.normalize(kNow);
  EXPECT_EQ(other, DiskHistoryState{});

  // When the current time is not a number, normalize leaves the state alone. The sample is 40 days
  // old and would be dropped at kNow, which lets the comparison tell an untouched state from a
  // normalized one.
  DiskHistoryState untouched;
  untouched.volumeSamples = {volume(kNow - 40 * kDay)};
  const DiskHistoryState before = untouched;
  untouched.normalize(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(untouched, before);
}

TEST(DiskHistoryState, NormalizationIsIdempotent) {
  DiskHistoryState empty;
  empty.normalize(kNow);
  EXPECT_EQ(empty, DiskHistoryState{});

  DiskHistoryState state;
  // The volume dates reach back about 3.5 days, so they cross from five-minute to hourly buckets.
  // With three capacities, two locations, an invalid sample and an alert date mixed in, the second
  // pass has to leave the results of several rules unchanged.
  for (int i = 0; i < 300; ++i) {
    state.volumeSamples.push_back(volume(kNow - i * 1'000.0, static_cast<std::uint64_t>(i % 7), kTotal - i % 3));
    state.folderSamples.push_back(folder(kNow - i * 5'000.0, static_cast<std::uint64_t>(i), i % 2 ? "a" : "b"));
  }
  state.volumeSamples.push_back(volume(kNow, 5, 4));  // invalid: more available than total
  state.lastAlertDate = kNow - kDay;
  state.normalize(kNow);
  const DiskHistoryState once = state;
  state.normalize(kNow);
  EXPECT_EQ(state, once);
}

// The index is the number of whole widths since 1970, rounded down, while dates count from 2001,
// which is 978,307,200 s later. One second before 1970 therefore gives -1 and not 0. The limit
// applies to the quotient: 9.3e18 buckets exceed 2^63, about 9.22e18, and give no index, while
// 9.2e18 still fit.
TEST(DiskHistoryState, BucketIndexNeverConvertsAnOutOfRangeDate) {
  // The index of a date beyond the 64-bit range is refused instead of converted (undefined).
  struct Case {
    const char* name;
    double date;
    double width;
    std::optional<std::int64_t> index;
  } cases[] = {
      {"the 2001 epoch", 0, 300, 978'307'200 / 300},
      {"a second before it", -1, 3'600, 978'307'200 / 3'600 - 1},
      {"1970 itself", -978'307'200, 21'600, 0},
      {"a second before 1970", -978'307'201, 300, -1},
      {"far future", 1e300, 300, std::nullopt},
      {"far past", -1e300, 300, std::nullopt},
      {"beyond 2^63 buckets", 9.3e18 * 300, 300, std::nullopt},
      {"beyond -2^63 buckets", -9.3e18 * 300, 300, std::nullopt},
      {"infinite", std::numeric_limits<double>::infinity(), 300, std::nullopt},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 300, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskHistoryState::bucketIndex(c.date, c.width), c.index) << c.name;
  EXPECT_TRUE(DiskHistoryState::bucketIndex(9.2e18 * 300, 300));
  EXPECT_TRUE(DiskHistoryState::bucketIndex(-9.2e18 * 300, 300));
}

TEST(DiskHistoryState, EqualityComparesIdentifiersByCanonicalEquivalence) {
  DiskHistoryState composed;
  composed.volumeSamples = {volume(kNow, 1, 2, "caf\xC3\xA9")};
  DiskHistoryState decomposed;
  decomposed.volumeSamples = {volume(kNow, 1, 2, "cafe\xCC\x81")};
  EXPECT_EQ(composed, decomposed);
  // Here a letter really differs, not just its encoding, so the states must compare unequal.
  decomposed.volumeSamples[0].volumeID = "cafe";
  EXPECT_NE(composed, decomposed);
}

}  // namespace
}  // namespace vesk
