/*
 * Exercises the merge of provider results into one snapshot, and what is derived from it:
 * attention state, peak usage, widget content and JSON. Both good readings and exceptions go in
 * through apply, together with the provider and the time of the merge. A success replaces the
 * provider's values, while a failure adds an error beside the old ones. Times are passed in
 * relative to kNow, so the tests don't depend on the clock.
 */
#include "Core/Usage/UsageSnapshot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const Dates::Date kNow = Dates::fromSecondsSince1970(1'735'689'600);  // 2025-01-01 00:00 UTC

UsageWindow window(std::string id, double percent, std::optional<Dates::Date> resetsAt = std::nullopt) {
  return UsageWindow{.id = std::move(id), .minutes = 300, .usedPercent = percent, .resetsAt = resetsAt};
}

// Plan, credits and reset credits are filled with fixed values so that a test can tell whether a
// later failure kept them or a success cleared them.
ProviderReading reading(std::vector<UsageWindow> windows) {
  return ProviderReading{.plan = "pro", .windows = std::move(windows), .credits = Credits{*Decimal::parse("12.5"), false}, .resetCredits = 2};
}

std::vector<Provider> order(const UsageSnapshot& snapshot) {
  std::vector<Provider> providers;
  for (const auto& entry : snapshot.providers) providers.push_back(entry.provider);
  return providers;
}

}  // namespace

TEST(UsageSnapshot, FailureWithoutEntryCreatesOneThatNeedsAttention) {
  UsageSnapshot snapshot;
  snapshot.apply(std::runtime_error("codex CLI not found"), Provider::codex, kNow);
  ASSERT_EQ(snapshot.providers.size(), 1u);
  const auto& entry = snapshot.providers[0];
  EXPECT_EQ(entry.provider, Provider::codex);
  EXPECT_TRUE(entry.windows.empty());
  EXPECT_EQ(entry.error, "codex CLI not found");
  // There was never a success, so there is no update time to measure an age from, and the entry
  // needs attention at once.
  EXPECT_FALSE(entry.updatedAt);
  EXPECT_TRUE(snapshot.needsAttention(kNow));
}

TEST(UsageSnapshot, SetupRequiredIsASetupStateNotAnError) {
  UsageSnapshot snapshot;
  snapshot.apply(SetupRequired(ProviderSetup::claudeCodeSignedOut), Provider::claude, kNow);
  auto entry = snapshot.usage(Provider::claude);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->setup, ProviderSetup::claudeCodeSignedOut);
  EXPECT_FALSE(entry->error);
  // A pending setup step doesn't turn into an alarm with time, even a day later and without any
  // successful reading.
  EXPECT_FALSE(snapshot.needsAttention(kNow + 24h));
}

TEST(UsageSnapshot, UpdatedAtIsNeverLaterThanTheMerge) {
  UsageSnapshot snapshot;
  auto later = reading({});
  later.observedAt = kNow + 10s;
  snapshot.apply(later, Provider::claude, kNow);
  // An observation 10 seconds ahead of the merge is cut back to the merge time.
  EXPECT_EQ(snapshot.usage(Provider::claude)->updatedAt, kNow);
  auto earlier = reading({});
  earlier.observedAt = kNow - 60s;
  snapshot.apply(earlier, Provider::claude, kNow);
  // An older observation is taken as it is, even though it moves updatedAt back from kNow by 60
  // seconds.
  EXPECT_EQ(snapshot.usage(Provider::claude)->updatedAt, kNow - 60s);
}

TEST(UsageSnapshot, FailureKeepsTheLastGoodValuesUntilTheNextSuccess) {
  UsageSnapshot snapshot;
  snapshot.apply(reading({window("codex-300", 40)}), Provider::codex, kNow);
  snapshot.apply(std::runtime_error("codex app-server timed out"), Provider::codex, kNow + 60s);
  auto failed = *snapshot.usage(Provider::codex);
  EXPECT_EQ(failed.windows, std::vector{window("codex-300", 40)});
  EXPECT_EQ(failed.plan, "pro");
  EXPECT_EQ(failed.credits, (Credits{*Decimal::parse("12.5"), false}));
  EXPECT_EQ(failed.resetCredits, 2);
  // The time still names the last success, not the failure 60 seconds later. The age of the shown
  // values is judged by it.
  EXPECT_EQ(failed.updatedAt, kNow);
  EXPECT_EQ(failed.error, "codex app-server timed out");

  ProviderReading empty;  // a success without windows or plan empties them
  // The values are replaced as a whole, not merged field by field, so what the new reading lacks
  // disappears from the entry.
  snapshot.apply(empty, Provider::codex, kNow + 120s);
  auto succeeded = *snapshot.usage(Provider::codex);
  EXPECT_FALSE(succeeded.error);
  EXPECT_TRUE(succeeded.windows.empty());
  EXPECT_FALSE(succeeded.plan);
  EXPECT_FALSE(succeeded.credits);
}

TEST(UsageSnapshot, EntriesStandInProviderOrderAndRetainKeepsOnlyTheGivenOnes) {
  UsageSnapshot a;
  a.apply(reading({}), Provider::claude, kNow);
  a.apply(reading({}), Provider::codex, kNow);
  UsageSnapshot b;
  // The two snapshots are filled in opposite orders to show that the order of arrival has no
  // effect on the list.
  b.apply(reading({}), Provider::codex, kNow);
  b.apply(reading({}), Provider::claude, kNow);
  EXPECT_EQ(order(a), (std::vector{Provider::claude, Provider::codex}));
  EXPECT_EQ(order(b), (std::vector{Provider::claude, Provider::codex}));
  a.retain({Provider::codex});
  EXPECT_EQ(order(a), std::vector{Provider::codex});
  a.retain({});
  EXPECT_TRUE(a.providers.empty());
}

TEST(UsageSnapshot, DuplicateEntriesFromAFileLoseNoOtherProvider) {
  UsageSnapshot snapshot;
  // The list is set directly, as decoding could leave it, to get two entries for one provider past
  // apply.
  snapshot.providers = {ProviderUsage{.provider = Provider::codex, .error = "first"},
                        ProviderUsage{.provider = Provider::claude},
                        ProviderUsage{.provider = Provider::codex, .error = "second"}};
  snapshot.apply(reading({}), Provider::claude, kNow);
  // Updating Claude also tidies the rest: three entries become two, and of the Codex pair the
  // first one stays.
  EXPECT_EQ(order(snapshot), (std::vector{Provider::claude, Provider::codex}));
  EXPECT_EQ(snapshot.usage(Provider::codex)->error, "first");
}

TEST(UsageSnapshot, PeakFractionIsClampedAndAbsentWithoutWindows) {
  UsageSnapshot snapshot;
  EXPECT_FALSE(snapshot.peakFraction());
  snapshot.apply(reading({}), Provider::claude, kNow);
  // An entry without windows gives no peak at all, which differs from a peak of 0.
  EXPECT_FALSE(snapshot.peakFraction());
  snapshot.apply(reading({window("a", -5)}), Provider::codex, kNow);
  EXPECT_EQ(snapshot.peakFraction(), 0.0);
  // The peak is taken over all providers' windows: -5, 42 and 130 percent give 1.3, which is cut
  // to 1.0. The lone -5 before was raised to 0.
  snapshot.apply(reading({window("a", 42), window("b", 130)}), Provider::claude, kNow);
  EXPECT_EQ(snapshot.peakFraction(), 1.0);
}

TEST(UsageSnapshot, NeedsAttentionOnlyAfterThirtyMinutesOfFailing) {
  // The limit is exclusive: exactly 1800 seconds since the last success is still fine, one second
  // more is not.
  for (auto [age, expected] : {std::pair{1800s, false}, std::pair{1801s, true}}) {
    UsageSnapshot snapshot;
    snapshot.apply(reading({}), Provider::codex, kNow - age);
    // The failure comes after the success and leaves its updatedAt alone, so the age counted is
    // that of the last success.
    snapshot.apply(std::runtime_error("x"), Provider::codex, kNow);
    EXPECT_EQ(snapshot.needsAttention(kNow), expected) << age.count();
  }
}

TEST(UsageSnapshot, WidgetContentRoundsWhatTheWidgetCannotShow) {
  auto resets = Dates::fromSecondsSince1970(1'735'707'630);  // 05:00:30
  UsageSnapshot snapshot;
  snapshot.apply(reading({window("a", 42.5, resets), window("b", 42.4)}), Provider::claude, kNow);
  auto content = snapshot.widgetContent();
  const auto& entry = content.providers[0];
  EXPECT_FALSE(entry.updatedAt);
  // Halves round up, so 42.5 becomes 43 while 42.4 becomes 42.
  EXPECT_EQ(entry.windows[0].usedPercent, 43);
  EXPECT_EQ(entry.windows[1].usedPercent, 42);
  // The reset time goes to a full minute: 05:00:30 becomes 05:01:00.
  EXPECT_EQ(entry.windows[0].resetsAt, Dates::fromSecondsSince1970(1'735'707'660));

  UsageSnapshot moved;
  // Different input with the same rounded result: 42.7 gives 43, 41.9 gives 42 and 05:00:35 gives
  // 05:01. The merge is an hour later, but updatedAt is dropped, so the contents are equal.
  moved.apply(reading({window("a", 42.7, resets + 5s), window("b", 41.9)}), Provider::claude, kNow + 1h);
  EXPECT_EQ(moved.widgetContent(), content);
}

TEST(UsageSnapshot, JsonMatchesTheFileForm) {
  UsageSnapshot snapshot;
  // The stored numbers count from 2001: kNow is 757382400 there, and five hours add 18000 to give
  // 757400400.
  snapshot.apply(ProviderReading{.windows = {window("claude-5h", 42.5, kNow + 5h)}}, Provider::claude, kNow);
  snapshot.apply(std::runtime_error("Codex returned no limits, run codex once"), Provider::codex, kNow);
  nlohmann::json json = snapshot;
  auto expected = nlohmann::json::parse(R"({"providers":[
    {"provider":"claude","windows":[{"id":"claude-5h","minutes":300,"usedPercent":42.5,"resetsAt":757400400.0}],
     "resetCredits":0,"updatedAt":757382400.0},
    {"provider":"codex","windows":[],"resetCredits":0,"error":"Codex returned no limits, run codex once"}]})");
  // Comparing parsed JSON instead of text leaves the order of keys out of the test.
  EXPECT_EQ(json, expected);
  EXPECT_EQ(json.get<UsageSnapshot>(), snapshot);
}

TEST(UsageSnapshot, RoundTripKeepsEveryField) {
  UsageSnapshot snapshot;
  snapshot.providers.push_back(ProviderUsage{
      .provider = Provider::codex, .plan = "pro", .planMultiplier = 20,
      .windows = {UsageWindow{.id = "w", .model = "Opus", .usedPercent = 12.25, .resetsAt = kNow + 1500ms}},
      .credits = Credits{*Decimal::parse("0.1"), true}, .resetCredits = 3, .updatedAt = kNow + 250ms, .error = "e",
      .setup = ProviderSetup::claudeCodeMissing});
  // Going through dumped text also tests the printing and parsing of numbers, which a conversion
  // between objects in memory would skip.
  auto text = nlohmann::json(snapshot).dump();
  EXPECT_EQ(nlohmann::json::parse(text).get<UsageSnapshot>(), snapshot);
}

TEST(UsageSnapshot, DecodingRejectsMissingKeysWrongTypesAndUnknownNames) {
  // Each text has one flaw, so no other flaw can hide a missing check. The last three lack the
  // unlimited flag, give a count as a string and use an object for the list. A boolean isn't
  // accepted as a percentage either.
  const char* bad[] = {
      R"({})",
      R"({"providers":[{"provider":"codex","windows":[]}]})",
      R"({"providers":[{"provider":"other","windows":[],"resetCredits":0}]})",
      R"({"providers":[{"provider":"codex","windows":[],"resetCredits":0,"setup":"later"}]})",
      R"({"providers":[{"provider":"codex","windows":[{"id":"a"}],"resetCredits":0}]})",
      R"({"providers":[{"provider":"codex","windows":[{"id":"a","usedPercent":true}],"resetCredits":0}]})",
      R"({"providers":[{"provider":"codex","windows":[],"resetCredits":0,"credits":{"balance":1}}]})",
      R"({"providers":[{"provider":"codex","windows":[],"resetCredits":"0"}]})",
      R"({"providers":{}})",
  };
  for (const char* text : bad) {
    EXPECT_ANY_THROW(nlohmann::json::parse(text).get<UsageSnapshot>()) << text;
  }
  // Unknown keys are ignored, unlike unknown provider or setup names.
  auto empty = nlohmann::json::parse(R"({"providers":[],"extra":1})").get<UsageSnapshot>();
  EXPECT_TRUE(empty.providers.empty());
}
