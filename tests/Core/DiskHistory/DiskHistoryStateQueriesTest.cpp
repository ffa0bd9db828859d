/*
 * Checks the questions a stored history answers: how free space or a folder changed over some
 * days, and whether space is being lost quickly. Ages are given in seconds before one fixed now
 * and turned into dates by the helpers, so the limits can be hit to the second. Both kinds of
 * comparison give a positive change when more space is used: earlier minus later for free space,
 * later minus earlier for a folder's size. Cases come in pairs on either side of a limit where the
 * limit itself matters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Core/DiskHistory/DiskHistoryState.h"

namespace vesk {

// GoogleTest finds this by the type's namespace, so it has to stand in vesk itself and not in the
// unnamed namespace below. Fixed notation keeps the seconds of large dates visible in a failure.
void PrintTo(const DiskHistoryComparison& c, std::ostream* out) {
  *out << "{before " << std::fixed << c.beforeDate << ", after " << c.afterDate << ", change " << c.changeBytes << "}";
}

namespace {

using Status = DiskHistoryMeasurementStatus;
using Comparison = std::optional<DiskHistoryComparison>;

constexpr double kNow = 794'016'000;
constexpr double kDay = 86'400;
constexpr std::uint64_t kGiB = 1'073'741'824ULL;
constexpr std::uint64_t kTotal = 1'000'000'000'000ULL;

// A volume reading `age` seconds before now.
DiskHistoryVolumeSample reading(double age, std::uint64_t available, std::uint64_t total = kTotal) {
  // A negative age gives a reading ahead of now.
  return {kNow - age, "VOL", total, available};
}

// The schema version stays at its default, so the queries answer unless a test changes it.
DiskHistoryState volumes(std::vector<DiskHistoryVolumeSample> samples, std::optional<double> lastAlert = std::nullopt) {
  DiskHistoryState state;
  state.volumeSamples = std::move(samples);
  state.lastAlertDate = lastAlert;
  return state;
}

// With the latest reading at now, a 7-day baseline may be 7 to 9 days old, both ends included, and
// the newest one in that range is taken. For readings of 800 and then 500 bytes free, the change
// is 800 - 500 = 300. The latest reading may itself be two days old at most. Only a baseline of
// the same capacity counts, as a resized volume would look like a loss or a gain.
TEST(DiskHistoryQueries, VolumeComparisonFindsTheBaselineBetweenTheDaysAndTwoMore) {
  struct Case {
    const char* name;
    std::int64_t days;
    std::vector<DiskHistoryVolumeSample> samples;
    Comparison expected;
  } cases[] = {
      {"exactly 7 days", 7, {reading(7 * kDay, 900), reading(0, 500)}, DiskHistoryComparison{kNow - 7 * kDay, kNow, 400}},
      {"exactly 9 days", 7, {reading(9 * kDay, 900), reading(0, 500)}, DiskHistoryComparison{kNow - 9 * kDay, kNow, 400}},
      {"9 days and a second", 7, {reading(9 * kDay + 1, 900), reading(0, 500)}, std::nullopt},
      {"6 days 23 hours", 7, {reading(7 * kDay - 3'600, 900), reading(0, 500)}, std::nullopt},
      {"free space grew", 30, {reading(31 * kDay, 100), reading(0, 500)}, DiskHistoryComparison{kNow - 31 * kDay, kNow, -400}},
      {"the newest baseline in range", 7,
       {reading(8.5 * kDay, 700), reading(8 * kDay, 800), reading(3 * kDay, 1), reading(0, 500)},
       DiskHistoryComparison{kNow - 8 * kDay, kNow, 300}},
      {"14 days is no period", 14, {reading(14 * kDay, 900), reading(0, 500)}, std::nullopt},
      {"latest ahead of now", 7, {reading(7 * kDay, 900), reading(-200, 500)}, std::nullopt},
      {"latest exactly two days old", 7, {reading(9 * kDay, 900), reading(2 * kDay, 500)},
       DiskHistoryComparison{kNow - 9 * kDay, kNow - 2 * kDay, 400}},
      {"latest two days and a second old", 7, {reading(9 * kDay + 1, 900), reading(2 * kDay + 1, 500)}, std::nullopt},
      {"readings of another capacity are passed over", 7,
       {reading(8.5 * kDay, 700), reading(8 * kDay, 800, kTotal / 2), reading(0, 500)},
       DiskHistoryComparison{kNow - 8.5 * kDay, kNow, 200}},
      {"only another capacity in range", 7, {reading(8 * kDay, 800, kTotal / 2), reading(0, 500)}, std::nullopt},
      {"no readings", 7, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(volumes(c.samples).volumeComparison(c.days, kNow, "VOL"), c.expected) << c.name;
  // The same readings that answer for VOL must give nothing for another volume.
  EXPECT_EQ(volumes({reading(7 * kDay, 900), reading(0, 500)}).volumeComparison(7, kNow, "OTHER"), std::nullopt);
}

TEST(DiskHistoryQueries, FolderComparisonComparesCompleteMeasurementsOfOneRoot) {
  // The defaults describe a complete measurement of one root, so a case spells out only what makes
  // a measurement unfit.
  auto measured = [](double age, std::uint64_t bytes, Status status = Status::complete, std::string root = "42",
                     std::string location = "downloads") {
    return DiskHistoryFolderSample{kNow - age, "VOL", std::move(location), std::move(root), bytes, status, 3};
  };
  // A partial or foreign baseline is passed over in favour of an older one: 100 bytes at 8.5 days
  // is used, not 200 at 8 days, giving 600 - 100 = 500. A partial latest measurement is different:
  // the walk back does not fall to an older complete one, and there is no answer.
  struct Case {
    const char* name;
    std::vector<DiskHistoryFolderSample> samples;
    Comparison expected;
  } cases[] = {
      {"the folder grew", {measured(7 * kDay, 100), measured(0, 600)}, DiskHistoryComparison{kNow - 7 * kDay, kNow, 500}},
      {"the folder shrank", {measured(8 * kDay, 600), measured(0, 100)}, DiskHistoryComparison{kNow - 8 * kDay, kNow, -500}},
      {"latest partial, older complete", {measured(7 * kDay, 100), measured(1 * kDay, 300), measured(0, 600, Status::partial)},
       std::nullopt},
      {"a partial baseline is passed over",
       {measured(8.5 * kDay, 100), measured(8 * kDay, 200, Status::partial), measured(0, 600)},
       DiskHistoryComparison{kNow - 8.5 * kDay, kNow, 500}},
      {"a baseline of another root is passed over",
       {measured(8.5 * kDay, 100), measured(8 * kDay, 200, Status::complete, "41"), measured(0, 600)},
       DiskHistoryComparison{kNow - 8.5 * kDay, kNow, 500}},
      {"only another root", {measured(8 * kDay, 200, Status::complete, "41"), measured(0, 600)}, std::nullopt},
      {"another location is not this one", {measured(8 * kDay, 200, Status::complete, "42", "logs"), measured(0, 600)},
       std::nullopt},
      {"latest too old", {measured(10 * kDay, 100), measured(3 * kDay, 600)}, std::nullopt},
  };
  for (const auto& c : cases) {
    DiskHistoryState state;
    state.folderSamples = c.samples;
    EXPECT_EQ(state.folderComparison(7, kNow, "VOL", "downloads"), c.expected) << c.name;
  }
}

// The larger of the two limits applies. 2 % of 1,000,000,000,000 is 20,000,000,000, above 10 GiB.
// 2 % of 250,000,000,000 is only 5,000,000,000, so 10 GiB holds. 2 % of 537,000,000,001 is
// 10,740,000,000.02, just above 10 GiB, and is rounded up to 10,740,000,001.
TEST(DiskHistoryQueries, RapidLossThresholdIsTenGibibytesOrTwoPercentRoundedUp) {
  struct Case {
    std::uint64_t total;
    std::uint64_t threshold;
  } cases[] = {
      {1'000'000'000'000ULL, 20'000'000'000ULL},
      {250'000'000'000ULL, 10 * kGiB},
      {537'000'000'001ULL, 10'740'000'001ULL},
  };
  for (const auto& c : cases) {
    // Free space after the loss; a quarter of the capacity leaves room for the threshold on top
    // without passing the total.
    const std::uint64_t latest = c.total / 4;
    const auto exact = volumes({reading(900, latest + c.threshold, c.total), reading(0, latest, c.total)});
    EXPECT_EQ(exact.rapidLoss(kNow, "VOL"), (DiskHistoryComparison{kNow - 900, kNow, static_cast<std::int64_t>(c.threshold)}))
        << c.total;
    // One byte less than the threshold must raise nothing, which pins the limit from both sides.
    const auto short1 = volumes({reading(900, latest + c.threshold - 1, c.total), reading(0, latest, c.total)});
    EXPECT_EQ(short1.rapidLoss(kNow, "VOL"), std::nullopt) << c.total;
  }
}

TEST(DiskHistoryQueries, RapidLossLooksAtOneUnbrokenRecentRun) {
  // On a volume of kTotal the threshold is 20,000,000,000 bytes, about 18.6 GiB. A fall of kLoss
  // passes it, while the halves and thirds of kLoss used below (15 and 10 GiB) do not, so those
  // readings cannot answer in place of the one under test.
  constexpr std::uint64_t kBase = 100 * kGiB;
  constexpr std::uint64_t kLoss = 30 * kGiB;
  // The run goes back from the latest reading until a gap over 900 s or another capacity breaks
  // it, and a baseline must lie at least 900 s before that latest one. In the hour case the gaps
  // are all 900 s and the oldest reading is exactly 3,600 s before the latest, but it is 3,700 s
  // old and so left out. An alert less than a day old, or dated in the future, keeps the answer
  // empty.
  struct Case {
    const char* name;
    std::vector<DiskHistoryVolumeSample> samples;
    std::optional<double> lastAlert;
    Comparison expected;
  } cases[] = {
      {"a reading 900 s earlier", {reading(900, kBase + kLoss), reading(0, kBase)}, std::nullopt,
       DiskHistoryComparison{kNow - 900, kNow, static_cast<std::int64_t>(kLoss)}},
      {"a reading 899 s earlier", {reading(899, kBase + kLoss), reading(0, kBase)}, std::nullopt, std::nullopt},
      {"a gap of exactly 900 s continues the run",
       {reading(1'800, kBase + kLoss), reading(900, kBase + 1), reading(0, kBase)}, std::nullopt,
       DiskHistoryComparison{kNow - 1'800, kNow, static_cast<std::int64_t>(kLoss)}},
      {"a longer gap ends the run",
       {reading(2'000, kBase + kLoss), reading(1'000, kBase + kLoss / 2), reading(0, kBase)}, std::nullopt, std::nullopt},
      {"another capacity ends the run",
       {reading(1'800, kBase + kLoss), reading(900, kBase, kTotal / 2), reading(0, kBase)}, std::nullopt, std::nullopt},
      {"the largest fall wins",
       {reading(2'700, kBase + kLoss), reading(1'800, kBase + 2 * kLoss), reading(900, kBase + kLoss), reading(0, kBase)},
       std::nullopt, DiskHistoryComparison{kNow - 1'800, kNow, static_cast<std::int64_t>(2 * kLoss)}},
      {"of equal falls the newest",
       {reading(1'800, kBase + kLoss), reading(900, kBase + kLoss), reading(0, kBase)}, std::nullopt,
       DiskHistoryComparison{kNow - 900, kNow, static_cast<std::int64_t>(kLoss)}},
      {"nothing older than an hour",
       {reading(3'700, kBase + 2 * kLoss), reading(2'800, kBase + kLoss / 3), reading(1'900, kBase + 1), reading(1'000, kBase + 1),
        reading(100, kBase)},
       std::nullopt, std::nullopt},
      {"latest 601 s old", {reading(1'600, kBase + kLoss), reading(601, kBase)}, std::nullopt, std::nullopt},
      {"latest 600 s old", {reading(1'500, kBase + kLoss), reading(600, kBase)}, std::nullopt,
       DiskHistoryComparison{kNow - 1'500, kNow - 600, static_cast<std::int64_t>(kLoss)}},
      {"one reading", {reading(0, kBase)}, std::nullopt, std::nullopt},
      {"free space grew", {reading(900, kBase), reading(0, kBase + kLoss)}, std::nullopt, std::nullopt},
      {"an alert exactly a day ago", {reading(900, kBase + kLoss), reading(0, kBase)}, kNow - kDay,
       DiskHistoryComparison{kNow - 900, kNow, static_cast<std::int64_t>(kLoss)}},
      {"an alert a second less than a day ago", {reading(900, kBase + kLoss), reading(0, kBase)}, kNow - kDay + 1, std::nullopt},
      {"an alert in the future", {reading(900, kBase + kLoss), reading(0, kBase)}, kNow + 60, std::nullopt},
      {"readings ahead of now do not count", {reading(900, kBase + kLoss), reading(0, kBase), reading(-100, 1)}, std::nullopt,
       DiskHistoryComparison{kNow - 900, kNow, static_cast<std::int64_t>(kLoss)}},
  };
  // The latest reading may be at most 600 s old, so a history nobody has added to for a while
  // raises no alert.
  for (const auto& c : cases) EXPECT_EQ(volumes(c.samples, c.lastAlert).rapidLoss(kNow, "VOL"), c.expected) << c.name;
}

TEST(DiskHistoryQueries, NothingIsAnsweredForAnotherSchemaOrAnUnknownNow) {
  // Answers both questions at first: 130 to 100 GiB free within 900 s, and 900 to 100 GiB over 7
  // days. The two assertions make sure that the refusals below come from the changed time or
  // version and not from the readings.
  auto state = volumes({reading(7 * kDay, 900 * kGiB), reading(900, 130 * kGiB), reading(0, 100 * kGiB)});
  ASSERT_TRUE(state.rapidLoss(kNow, "VOL"));
  ASSERT_TRUE(state.volumeComparison(7, kNow, "VOL"));
  // NaN makes every ordering comparison false, so a limit tested as "too old" would let it through
  // unless now is checked to be finite.
  EXPECT_FALSE(state.rapidLoss(std::numeric_limits<double>::quiet_NaN(), "VOL"));
  EXPECT_FALSE(state.volumeComparison(7, std::numeric_limits<double>::infinity(), "VOL"));
  // Only the version changes here; readings of another schema might mean something else, so they
  // are not interpreted.
  state.schemaVersion = 2;
  EXPECT_FALSE(state.rapidLoss(kNow, "VOL"));
  EXPECT_FALSE(state.volumeComparison(7, kNow, "VOL"));
}

}  // namespace
}  // namespace vesk
