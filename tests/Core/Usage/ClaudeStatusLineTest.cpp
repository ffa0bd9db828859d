/*
 * Checks how captured Claude limits turn into a usage reading, and how they are stored.
 * ClaudeStatusLine::reading() maps the five-hour, seven-day and per-model limits to windows and
 * judges resets against the time passed in. ClaudeLimits has a JSON form with Unix seconds, and
 * ClaudeLimitsStore loads it from a fixed file.
 */
#include "Core/Usage/ClaudeStatusLine.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/JsonFile.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {
const Dates::Date kNow = Dates::fromSecondsSince1970(1'760'000'000);

std::vector<std::string> ids(const ProviderReading& reading) {
  std::vector<std::string> result;
  for (const auto& window : reading.windows) result.push_back(window.id);
  return result;
}
}  // namespace

TEST(ClaudeStatusLine, WindowsThatResetBeforeNowReadZero) {
  // The reset time equals now, which already counts as passed: 55 becomes 0 and the reset time is
  // dropped. The capture time is still reported as the observation time.
  ClaudeLimits limits{.fiveHour = ClaudeLimits::Window{55, kNow}, .capturedAt = kNow - 3h};
  auto reset = ClaudeStatusLine::reading(limits, kNow);
  ASSERT_EQ(reset.windows.size(), 1u);
  EXPECT_EQ(reset.windows[0], (UsageWindow{.id = "claude-5h", .minutes = 300, .usedPercent = 0}));
  EXPECT_EQ(reset.observedAt, kNow - 3h);

  // One second ahead of now the window is still running and keeps both values.
  limits.fiveHour->resetsAt = kNow + 1s;
  auto running = ClaudeStatusLine::reading(limits, kNow);
  EXPECT_EQ(running.windows[0].usedPercent, 55);
  EXPECT_EQ(running.windows[0].resetsAt, kNow + 1s);

  // Without a reset time nothing shows that the window ended, so 80 stays even after a year. 10080
  // minutes are seven days.
  ClaudeLimits week{.sevenDay = ClaudeLimits::Window{80, std::nullopt}, .capturedAt = kNow - 24h * 365};
  auto stale = ClaudeStatusLine::reading(week, kNow);
  EXPECT_EQ(stale.windows[0], (UsageWindow{.id = "claude-7d", .minutes = 10080, .usedPercent = 80}));
}

TEST(ClaudeStatusLine, ModelWindowsFollowInKeyOrderWithDisplayNames) {
  // The map sorts keys by byte value, so "OPUS" precedes all lower-case keys and "opus" precedes
  // the longer "opus_4". The key enters the id unchanged, which keeps "OPUS" and "opus" as
  // separate windows.
  ClaudeLimits limits{.sevenDay = ClaudeLimits::Window{10, std::nullopt},
                      .models = std::map<std::string, ClaudeLimits::Window>{
                          {"sonnet", {5, std::nullopt}}, {"opus_4", {6, std::nullopt}}, {"opus", {7, std::nullopt}},
                          {"oauth_apps", {8, std::nullopt}}, {"OPUS", {9, std::nullopt}}},
                      .capturedAt = kNow};
  auto reading = ClaudeStatusLine::reading(limits, kNow);
  EXPECT_EQ(ids(reading), (std::vector<std::string>{"claude-7d", "claude-7d-OPUS", "claude-7d-oauth_apps",
                                                     "claude-7d-opus", "claude-7d-opus_4", "claude-7d-sonnet"}));
  // The display name turns underscores into spaces and capitalizes each word, lowering the rest:
  // "OPUS" reads "Opus".
  EXPECT_EQ(reading.windows[1].model, "Opus");
  EXPECT_EQ(reading.windows[2].model, "Oauth Apps");
  EXPECT_EQ(reading.windows[5].model, "Sonnet");
  EXPECT_EQ(reading.windows[5].minutes, 10080);
  EXPECT_FALSE(reading.plan);
  EXPECT_EQ(reading.resetCredits, 0);

  // An empty map behaves like no map, and limits without any window give an empty reading instead
  // of an error.
  limits.models = std::map<std::string, ClaudeLimits::Window>{};
  EXPECT_EQ(ids(ClaudeStatusLine::reading(limits, kNow)), std::vector<std::string>{"claude-7d"});
  EXPECT_TRUE(ClaudeStatusLine::reading(ClaudeLimits{.capturedAt = kNow}, kNow).windows.empty());
}

TEST(ClaudeLimits, JsonFormUsesSecondsSince1970) {
  // The fractions .5 and .25 are exact in binary, so the times can be compared without tolerance.
  auto json = nlohmann::json::parse(
      R"({"fiveHour":{"usedPercent":12,"resetsAt":1760003600.5},"models":{"opus":{"usedPercent":3}},"capturedAt":1760000000.25})");
  auto limits = json.get<ClaudeLimits>();
  EXPECT_EQ(limits.capturedAt, kNow + 250ms);
  EXPECT_EQ(limits.fiveHour->resetsAt, kNow + 3600s + 500ms);
  EXPECT_FALSE(limits.sevenDay);
  ASSERT_TRUE(limits.models);
  EXPECT_EQ(limits.models->at("opus").usedPercent, 3);
  // Equality also shows that absent members are left out on writing; a null for "sevenDay" or the
  // opus reset would make the two differ.
  EXPECT_EQ(nlohmann::json(limits), json);

  // In turn: no capture time, a capture time given as text, a window without its percentage, and
  // models as an array.
  for (const char* bad : {R"({"fiveHour":{"usedPercent":1}})", R"({"capturedAt":"2025-01-01T00:00:00Z"})",
                          R"({"capturedAt":1,"sevenDay":{"resetsAt":2}})", R"({"capturedAt":1,"models":[]})"}) {
    EXPECT_ANY_THROW(nlohmann::json::parse(bad).get<ClaudeLimits>()) << bad;
  }
}

TEST(ClaudeLimitsStore, LoadsFromTheSharedContainerAndTreatsDamageAsAbsent) {
  // The temporary home has to exist before the store is used, because neither fileURL() nor load()
  // takes a path.
  test::TempHome home;
  auto file = ClaudeLimitsStore::fileURL();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), "claude-limits.json");
  EXPECT_FALSE(ClaudeLimitsStore::load());
  ClaudeLimits limits{.fiveHour = ClaudeLimits::Window{1, kNow}, .capturedAt = kNow};
  JsonFile::write(*file, limits);
  EXPECT_EQ(ClaudeLimitsStore::load(), limits);
  // Cut-off JSON replaces the valid file. The empty result shows that load() does not throw on
  // damage and reads the file anew instead of returning the earlier limits.
  test::writeText(*file, "{\"capturedAt\":");
  EXPECT_FALSE(ClaudeLimitsStore::load());
}
