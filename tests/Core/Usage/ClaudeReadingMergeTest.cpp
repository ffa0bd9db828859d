/*
 * Checks how Claude usage readings from several sources become one. merge() completes a live
 * reading with official windows, while fallback() works from an official and a cached reading and
 * the current time. In both, windows are matched by id, and an ultra plan can remove the official
 * "claude-5h" window. The remaining tests cover the JSON form of the cache and how the plan is
 * read from the configuration text.
 */
#include "Core/Usage/ClaudeReadingMerge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const Dates::Date kTen = Dates::fromSecondsSince1970(1'760'000'400);

// Every window gets 300 minutes, even those with a seven-day id, so the id is what tells windows
// apart in these tests. The percentage then shows which source a window came from.
UsageWindow window(std::string id, double percent, std::optional<Dates::Date> resetsAt = std::nullopt) {
  return UsageWindow{.id = std::move(id), .minutes = 300, .usedPercent = percent, .resetsAt = resetsAt};
}

// Keeps the order of the windows, so comparing the result checks their order as well as their
// presence.
std::vector<std::string> ids(const ProviderReading& reading) {
  std::vector<std::string> result;
  for (const auto& each : reading.windows) result.push_back(each.id);
  return result;
}

// Sets no plan, so a plan in a combined result must have come from the other source.
ProviderReading official(std::vector<UsageWindow> windows, Dates::Date observedAt = kTen) {
  return ProviderReading{.windows = std::move(windows), .observedAt = observedAt};
}

}  // namespace

TEST(ClaudeReadingMerge, MergeAppendsOfficialWindowsTheLiveOneLacks) {
  ProviderReading live{.plan = "pro", .windows = {window("claude-5h", 1), window("claude-7d", 2)}, .observedAt = kTen};
  // Without an official reading the live one passes through unchanged, including its observation
  // time.
  EXPECT_EQ(ClaudeReadingMerge::merge(std::nullopt, live), live);
  auto merged = ClaudeReadingMerge::merge(
      official({window("claude-5h", 9), window("claude-7d", 9), window("claude-7d-opus", 3)}), live);
  EXPECT_EQ(ids(merged), (std::vector<std::string>{"claude-5h", "claude-7d", "claude-7d-opus"}));
  // The live 1 beats the official 9; only the opus window, which the live reading lacks, is taken
  // over.
  EXPECT_EQ(merged.windows[0].usedPercent, 1);
  // Once official windows are mixed in, the result has no observation time, even though both
  // inputs were observed at the same moment.
  EXPECT_FALSE(merged.observedAt);
  EXPECT_EQ(merged.plan, "pro");
}

TEST(ClaudeReadingMerge, UltraLiveReadingDropsTheOfficialSessionWindow) {
  auto withSession = official({window("claude-5h", 9), window("claude-7d", 9)});
  struct Case { std::optional<std::string> plan; std::optional<std::int64_t> multiplier; bool keepsSession; };
  // A multiplier of 20 on "max" counts as ultra, 5 does not, and the plan name "Ultra" is enough
  // by itself in any letter case. The live reading has no session window, so without this rule the
  // official one would be appended and every row would yield two windows.
  for (const auto& c : std::vector<Case>{{"max", 20, false}, {"max", 5, true}, {"Ultra", std::nullopt, false}}) {
    ProviderReading live{.plan = c.plan, .planMultiplier = c.multiplier, .windows = {window("claude-7d", 2)}};
    auto merged = ClaudeReadingMerge::merge(withSession, live);
    EXPECT_EQ(ids(merged).size() == 2, c.keepsSession) << *c.plan;
  }
}

TEST(ClaudeReadingMerge, FallbackCombinesByNewestObservation) {
  EXPECT_FALSE(ClaudeReadingMerge::fallback(std::nullopt, std::nullopt, kTen));

  auto onlyOfficial = ClaudeReadingMerge::fallback(official({window("claude-5h", 30)}, kTen - 60s), std::nullopt, kTen);
  ASSERT_TRUE(onlyOfficial);
  EXPECT_EQ(onlyOfficial->observedAt, kTen - 60s);
  EXPECT_FALSE(onlyOfficial->plan);

  // For a window found in both sources the later observation wins: a cache fetched five minutes
  // after the official reading gives 50. At equal times the official 30 stays.
  for (auto [fetched, expected] : {std::pair{kTen + 5min, 50.0}, std::pair{kTen, 30.0}}) {
    CachedClaudeReading cache{.windows = {window("claude-5h", 50)}, .fetchedAt = fetched};
    auto result = ClaudeReadingMerge::fallback(official({window("claude-5h", 30)}), cache, kTen + 10min);
    ASSERT_EQ(result->windows.size(), 1u);
    EXPECT_EQ(result->windows[0].usedPercent, expected);
  }

  // This cache is older than the official reading, so its 99 for "claude-7d" loses, but it still
  // supplies the sonnet window and the plan that the official reading lacks.
  CachedClaudeReading cache{.plan = "max", .planMultiplier = 5,
                            .windows = {window("claude-7d-sonnet", 7), window("claude-7d", 99)},
                            .fetchedAt = kTen - 2min};
  auto appended = ClaudeReadingMerge::fallback(official({window("claude-5h", 30), window("claude-7d", 40)}), cache, kTen);
  EXPECT_EQ(ids(*appended), (std::vector<std::string>{"claude-5h", "claude-7d", "claude-7d-sonnet"}));
  EXPECT_EQ(appended->windows[1].usedPercent, 40);  // the older cache does not replace it
  EXPECT_EQ(appended->plan, "max");
  EXPECT_EQ(appended->planMultiplier, 5);
  // The combined reading takes the older of the two times, so it never looks fresher than its
  // oldest part.
  EXPECT_EQ(appended->observedAt, kTen - 2min);
}

TEST(ClaudeReadingMerge, FallbackResetsPastWindowsAndHonoursTheUltraSessionDrop) {
  // The window's reset lies one minute before the given now, so its 70 percent no longer holds.
  // Usage becomes 0 and the past reset time is cleared, while the observation time stays that of
  // the fetch.
  CachedClaudeReading cache{.windows = {window("claude-7d", 70, kTen - 1min)}, .fetchedAt = kTen - 1h};
  auto reset = ClaudeReadingMerge::fallback(std::nullopt, cache, kTen);
  EXPECT_EQ(reset->windows[0], (UsageWindow{.id = "claude-7d", .minutes = 300, .usedPercent = 0}));
  EXPECT_EQ(reset->observedAt, kTen - 1h);

  CachedClaudeReading ultra{.plan = "ultra", .windows = {window("claude-7d", 1)}, .fetchedAt = kTen};
  // The ultra cache has no session window, so the official one is dropped instead of being kept as
  // the only value.
  auto dropped = ClaudeReadingMerge::fallback(official({window("claude-5h", 30)}), ultra, kTen);
  EXPECT_EQ(ids(*dropped), std::vector<std::string>{"claude-7d"});
  ultra.windows.push_back(window("claude-5h", 80));
  auto competing = ClaudeReadingMerge::fallback(official({window("claude-5h", 30)}, kTen - 1min), ultra, kTen);
  // With a session window of its own, the ultra cache competes by time as usual: 80 observed at
  // kTen beats 30 from a minute earlier.
  EXPECT_EQ(competing->windows[0].usedPercent, 80);
}

TEST(ClaudeReadingMerge, CachedReadingUsesSecondsSince2001) {
  auto cached = nlohmann::json::parse(R"({"windows":[],"fetchedAt":0})").get<CachedClaudeReading>();
  // 978307200 is 2001-01-01 00:00 UTC in Unix seconds. Reading the cache as Unix time would place
  // it 31 years too early.
  EXPECT_EQ(cached.fetchedAt, Dates::fromSecondsSince1970(978307200));
  CachedClaudeReading value{.plan = "max", .planMultiplier = 20,
                            .windows = {window("claude-5h", 12.5, kTen + 90s)}, .fetchedAt = kTen + 500ms};
  // Going through text shows that the half percent and the half second survive the round trip.
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json(value).dump()).get<CachedClaudeReading>(), value);
  // The fetch time is mandatory, since fallback() compares ages with it.
  EXPECT_ANY_THROW(nlohmann::json::parse(R"({"windows":[]})").get<CachedClaudeReading>());
}

TEST(ClaudeAccountPlan, PlanFromTheConfigurationFile) {
  using Plan = ClaudeAccountPlan::Plan;
  struct Case { std::string file; std::optional<Plan> plan; };
  // The type loses its "claude_" prefix and is lower-cased; the multiplier comes from the number
  // before the final "x" of a tier. The organization tier comes first: "basic" yields no
  // multiplier, and the user's "x_5x" is then not consulted. That row gives an empty Plan, which
  // differs from no plan at all, the result for a wrongly typed field, a missing account or broken
  // JSON.
  for (const auto& c : std::vector<Case>{
           {R"({"oauthAccount":{"organizationType":"claude_max","organizationRateLimitTier":"team_20x"}})", Plan{"max", 20}},
           {R"({"oauthAccount":{"organizationType":"Claude_Pro"}})", Plan{"pro", std::nullopt}},
           {R"({"oauthAccount":{"userRateLimitTier":"default_claude_max_5x"}})", Plan{std::nullopt, 5}},
           {R"({"oauthAccount":{"organizationRateLimitTier":"basic","userRateLimitTier":"x_5x"}})", Plan{}},
           {R"({"oauthAccount":{"organizationType":7}})", std::nullopt},
           {R"({"numStartups":3})", std::nullopt},
           {"not json", std::nullopt},
       }) {
    EXPECT_EQ(ClaudeAccountPlan::plan(c.file), c.plan) << c.file;
  }
}
