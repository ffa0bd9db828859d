/*
 * Checks the short texts shown for plans and usage windows, and the choice of language behind
 * them. A multiplier is first read out of a plan name, then combined with provider and name into a
 * badge. Window lengths become labels in a given locale, and UsageWindow adds its model to that
 * label.
 */
#include "Core/Usage/PlanName.h"

#include <gtest/gtest.h>

#include "Core/Text/AppLocale.h"
#include "Core/Usage/UsageWindow.h"
#include "Core/Usage/WindowLabel.h"

using namespace vesk;

TEST(PlanName, Multiplier) {
  struct Case { std::optional<std::string> plan; std::optional<std::int64_t> expected; };
  // The number must be followed by an x in either case, and that x must not run on into a letter,
  // so "5xl" and "5xé" give nothing while "5x-team" gives 5. A letter before the digits is fine,
  // and the first match wins. A number too big for 64 bits gives nothing instead of wrapping.
  for (const auto& [plan, expected] : std::vector<Case>{
           {std::nullopt, std::nullopt}, {"Max 5x", 5}, {"default_claude_max_20x", 20}, {"MAX 5X", 5},
           {"5xl", std::nullopt}, {"x5", std::nullopt}, {"2x then 3x", 2}, {"a5x 7x", 5},
           {"99999999999999999999x", std::nullopt}, {"pro", std::nullopt}, {"5x-team", 5}, {"5xé", std::nullopt}}) {
    EXPECT_EQ(PlanName::multiplier(plan), expected) << plan.value_or("(none)");
  }
}

TEST(PlanName, UltraAndBadges) {
  EXPECT_TRUE(PlanName::isClaudeUltra("Ultra", std::nullopt));
  EXPECT_TRUE(PlanName::isClaudeUltra("MAX", 20));
  EXPECT_FALSE(PlanName::isClaudeUltra("max", std::nullopt));
  // The whole name has to match: containing both words isn't enough.
  EXPECT_FALSE(PlanName::isClaudeUltra("max ultra", 20));
  EXPECT_FALSE(PlanName::isClaudeUltra(std::nullopt, 20));

  struct Case { Provider provider; std::optional<std::string> plan; std::optional<std::int64_t> multiplier;
                std::optional<std::string> badge; };
  // Max with 20 turns into Ultra for Claude, while Codex shows "Max 20×". Multipliers of 1 and -3
  // are left out of the badge, and without a plan name there is no badge, whatever the multiplier.
  for (const auto& c : std::vector<Case>{
           {Provider::claude, "max", 20, "Ultra"}, {Provider::claude, "ultra", std::nullopt, "Ultra"},
           {Provider::claude, "max", 5, "Max 5\u00D7"}, {Provider::claude, "pro", std::nullopt, "Pro"},
           {Provider::codex, "pro", 20, "Pro 20\u00D7"}, {Provider::codex, "max", 20, "Max 20\u00D7"},
           {Provider::codex, "", 5, std::nullopt}, {Provider::claude, std::nullopt, 5, std::nullopt},
           {Provider::codex, "team_plan-PLUS", 1, "Team Plan Plus"}, {Provider::codex, "pro", -3, "Pro"}}) {
    EXPECT_EQ(PlanName::display(c.provider, c.plan, c.multiplier), c.badge) << c.plan.value_or("(none)");
  }
}

TEST(WindowLabel, ForMinutes) {
  struct Case { std::optional<std::int64_t> minutes; const char* label; };
  // The largest unit that divides evenly is used, so 1440 is "1 d" and 90 stays in minutes.
  // Exactly 10080 is "Week", but two weeks read "14 d". Zero divides evenly by a day, hence "0 d".
  for (const auto& [minutes, label] : std::vector<Case>{{std::nullopt, "Limit"}, {10080, "Week"}, {300, "5 h"},
                                                        {1440, "1 d"}, {2880, "2 d"}, {4320, "3 d"}, {20160, "14 d"},
                                                        {90, "90 min"}, {0, "0 d"}}) {
    EXPECT_EQ(WindowLabel::forMinutes(minutes, "en"), label);
  }
  // The digit follows the locale, here an Arabic-Indic five, while the unit stays "h".
  EXPECT_EQ(WindowLabel::forMinutes(300, "ar_EG"), "\u0665 h");
}

TEST(WindowLabel, WindowLabelAddsTheModel) {
  EXPECT_EQ((UsageWindow{.id = "claude-5h", .minutes = 300}).label(), "5 h");
  EXPECT_EQ((UsageWindow{.id = "x", .minutes = 300, .model = "Opus"}).label(), "5 h \u00B7 Opus");
}

TEST(AppLocale, FirstShippedPreferredLanguageElseEnglish) {
  EXPECT_EQ(AppLocale::choose({}, {"en"}), "en");
  EXPECT_EQ(AppLocale::choose({"C.UTF-8"}, {"en", "de"}), "en");
  // French is preferred but not shipped, so the next preference is taken before English is
  // considered.
  EXPECT_EQ(AppLocale::choose({"fr_FR.UTF-8", "de_DE.UTF-8"}, {"en", "de"}), "de");
  EXPECT_EQ(AppLocale::choose({"pt-BR"}, {"en", "pt_BR"}), "pt_BR");
  EXPECT_EQ(AppLocale::current(), "en");
}
