#include "Hook/StatusLineMode.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Hook/ClaudeLimitsWriter.h"
#include "Platform/Paths.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using json = nlohmann::json;

namespace {

const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);

Dates::Date at(double seconds) { return Dates::fromSecondsSince1970(seconds); }

ClaudeStatusLine::Input parse(const json& rateLimits) {
  return ClaudeStatusLine::parse(json{{"rate_limits", rateLimits}}.dump(), kNow);
}

}  // namespace

TEST(ClaudeStatusLine, ParsesWindows) {
  auto input = parse({{"five_hour", {{"used_percentage", 130}, {"resets_at", 1'800'003'600.5}}},
                      {"seven_day", {{"used_percentage", -5}}},
                      {"seven_day_opus", {{"used_percentage", 7}}},
                      {"seven_day_", {{"used_percentage", 1}}},
                      {"seven_day_so-net", {{"used_percentage", 1}}},
                      {"seven_day_caf\xC3\xA9", {{"used_percentage", 1}}},
                      {"seven_day_x", {{"resets_at", 5}}}});
  ASSERT_TRUE(input.limits);
  EXPECT_EQ(input.limits->fiveHour, (ClaudeLimits::Window{100, at(1'800'003'600.5)}));
  EXPECT_EQ(input.limits->sevenDay, (ClaudeLimits::Window{0, std::nullopt}));
  EXPECT_EQ(input.limits->models, (std::map<std::string, ClaudeLimits::Window>{{"opus", {7, std::nullopt}}}));
  EXPECT_EQ(input.limits->capturedAt, kNow);

  const json unusable[] = {json::object(), {{"five_hour", {{"used_percentage", "12"}}}}, {{"five_hour", 3}},
                           {{"five_hour", {{"used_percentage", true}}}}};
  for (const auto& rateLimits : unusable) EXPECT_FALSE(parse(rateLimits).limits) << rateLimits.dump();
  EXPECT_FALSE(parse({{"seven_day", {{"used_percentage", 1}}}}).limits->models);
  EXPECT_EQ(ClaudeStatusLine::parse("\xff", kNow), ClaudeStatusLine::Input{});
  EXPECT_EQ(ClaudeStatusLine::parse(R"({"model":{"display_name":7}})", kNow), ClaudeStatusLine::Input{});
}

TEST(ClaudeStatusLine, Summary) {
  ClaudeLimits limits{ClaudeLimits::Window{12.5, std::nullopt}, ClaudeLimits::Window{40, std::nullopt},
                      std::map<std::string, ClaudeLimits::Window>{{"opus", {99, std::nullopt}}}, kNow};
  const struct {
    ClaudeStatusLine::Input input;
    std::string text;
  } cases[] = {
      {{limits, "Opus"}, "Opus \xC2\xB7 5h 13% \xC2\xB7 7d 40%"},
      {{limits, std::nullopt}, "5h 13% \xC2\xB7 7d 40%"},
      {{limits, ""}, " \xC2\xB7 5h 13% \xC2\xB7 7d 40%"},
      {{ClaudeLimits{std::nullopt, ClaudeLimits::Window{0.49, std::nullopt}, std::nullopt, kNow}, "M"}, "M \xC2\xB7 7d 0%"},
      {{std::nullopt, std::nullopt}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ClaudeStatusLine::summary(c.input), c.text);
}

TEST(ClaudeLimitsStore, WritesOnChangeOrAfterFiveMinutes) {
  test::TempHome home;
  const auto file = Paths::sharedContainerPath() / "claude-limits.json";
  ClaudeLimits limits{ClaudeLimits::Window{10, at(1'800'010'000)}, std::nullopt, std::nullopt, kNow};
  auto later = [&](double seconds, ClaudeLimits base) {
    base.capturedAt = kNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
    return base;
  };
  EXPECT_TRUE(ClaudeLimitsStore::store(limits));
  const auto first = test::readText(file);
  EXPECT_EQ(first.find('\n'), std::string::npos);
  EXPECT_FALSE(json::parse(first).contains("models"));

  EXPECT_FALSE(ClaudeLimitsStore::store(later(299, limits)));
  EXPECT_EQ(test::readText(file), first);
  EXPECT_FALSE(ClaudeLimitsStore::store(later(-50, limits)));
  EXPECT_EQ(test::readText(file), first);
  EXPECT_FALSE(ClaudeLimitsStore::store(later(300, limits)));
  EXPECT_NE(test::readText(file), first);

  auto reset = later(301, limits);
  reset.fiveHour->resetsAt = at(1'800'020'000);
  EXPECT_TRUE(ClaudeLimitsStore::store(reset));
  auto withModel = reset;
  withModel.models = std::map<std::string, ClaudeLimits::Window>{{"opus", {1, std::nullopt}}};
  EXPECT_TRUE(ClaudeLimitsStore::store(withModel));
  EXPECT_TRUE(ClaudeLimitsStore::store(reset));

  test::writeText(file, "{broken");
  EXPECT_TRUE(ClaudeLimitsStore::store(reset));
  EXPECT_EQ(ClaudeLimitsStore::load(), reset);
}

TEST(ClaudeLimitsStore, SameWindows) {
  ClaudeLimits empty{std::nullopt, std::nullopt, std::map<std::string, ClaudeLimits::Window>{}, kNow};
  EXPECT_TRUE(sameWindows(empty, std::nullopt));
  ClaudeLimits some{ClaudeLimits::Window{1, std::nullopt}, std::nullopt, std::nullopt, kNow};
  EXPECT_FALSE(sameWindows(some, std::nullopt));
  auto other = some;
  other.capturedAt = at(0);
  EXPECT_TRUE(sameWindows(some, other));
  other.fiveHour->resetsAt = kNow;
  EXPECT_FALSE(sameWindows(some, other));
}
