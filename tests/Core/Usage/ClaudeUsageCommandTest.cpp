/*
 * Checks how the printed output of the usage command becomes ClaudeLimits. limits() takes the JSON
 * envelope and throws a FailureError when it is unusable; limitsInText() takes the plain text and
 * returns nothing when no line fits. The reset phrases on those lines follow the rules tested
 * through resetDate(), and the model labels those of modelKey(). The current time is always passed
 * in, so results do not depend on the clock.
 */
#include "Core/Usage/ClaudeUsageCommand.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vesk;
using namespace std::chrono_literals;
namespace Command = ClaudeUsageCommand;

namespace {

// 2025-10-08 10:00 in New York (EDT, UTC−4).
const Dates::Date kTenAmNewYork = Dates::fromSecondsSince1970(1759932000);

Dates::Date utc(double seconds) { return Dates::fromSecondsSince1970(seconds); }

std::string envelope(const nlohmann::json& members) { return members.dump(); }

// Only FailureError is caught, so a JSON exception leaking out of limits() fails the test instead
// of counting as a reported failure.
std::optional<Command::Failure> failureOf(const std::string& output) {
  try {
    Command::limits(output, kTenAmNewYork);
  } catch (const Command::FailureError& error) {
    return error.failure;
  }
  return std::nullopt;
}

}  // namespace

TEST(ClaudeUsageCommand, ArgumentsAreTheTwelveOfTheCommandLine) {
  const auto& arguments = Command::arguments();
  // Asserted first because the checks below index up to 11.
  ASSERT_EQ(arguments.size(), 12u);
  EXPECT_EQ(arguments[1], "/usage");
  EXPECT_EQ(arguments[6], "");
  EXPECT_EQ(arguments[9], R"({"mcpServers":{}})");
  EXPECT_EQ(arguments[9].size(), 17u);
  EXPECT_EQ(arguments[11], "1");
}

TEST(ClaudeUsageCommand, EnvelopeOutcomes) {
  // A missing "is_error" is no obstacle; the exact "local_command" marker and one usable line are
  // enough.
  auto limits = Command::limits(envelope({{"result", "Current session: 12% used"}, {"local_command", "usage"}}),
                                kTenAmNewYork);
  ASSERT_TRUE(limits.fiveHour);
  EXPECT_EQ(*limits.fiveHour, (ClaudeLimits::Window{12, std::nullopt}));
  EXPECT_FALSE(limits.sevenDay);
  EXPECT_FALSE(limits.models);
  // The capture time is the one passed in.
  EXPECT_EQ(limits.capturedAt, kTenAmNewYork);

  struct Case { std::string output; Command::Failure failure; };
  // The marker must match in letter case too, or the text is not trusted as local output. noLimits
  // covers a reported error, even beside a good line, as well as a missing result and text without
  // limit lines. unreadable covers broken JSON, a non-object and members of the wrong type: the
  // text "false" is not taken as a boolean.
  for (const auto& c : std::vector<Case>{
           {envelope({{"result", "Current session: 12% used"}}), Command::Failure::notALocalCommand},
           {envelope({{"result", "Current session: 12% used"}, {"local_command", "Usage"}}), Command::Failure::notALocalCommand},
           {envelope({{"result", "Current session: 12% used"}, {"local_command", "usage"}, {"is_error", true}}),
            Command::Failure::noLimits},
           {envelope({{"local_command", "usage"}, {"is_error", false}}), Command::Failure::noLimits},
           {envelope({{"local_command", "usage"}, {"result", "Total cost: $0.00\nUsage: 0 input"}}), Command::Failure::noLimits},
           {"not json", Command::Failure::unreadable},
           {"[]", Command::Failure::unreadable},
           {envelope({{"local_command", "usage"}, {"is_error", "false"}}), Command::Failure::unreadable},
           {envelope({{"local_command", "usage"}, {"result", 5}}), Command::Failure::unreadable},
       }) {
    EXPECT_EQ(failureOf(c.output), c.failure) << c.output;
  }
}

TEST(ClaudeUsageCommand, LinesAndTheirPlaces) {
  // Lines may end in CR LF, U+2028 or a vertical tab as well as a plain newline, and outer spaces
  // are ignored. The weekly line with "(extra)" does not match as a whole, so it leaves the
  // earlier 40 in place, and "abc" is not a number.
  auto limits = Command::limitsInText(
      "  Current week (all models): 40% used  \r\n"
      "Current week (Sonnet only): 5% used\u2028"
      "Current week (Opus 4.1 only): 6.5% used\v"
      "Current session: 150% used\n\n"
      "Current session: 12.5% used\n"
      "Current week: 41% used (extra)\n"
      "Current week: abc% used\n",
      kTenAmNewYork);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->fiveHour->usedPercent, 12.5);  // the later session line wins
  EXPECT_EQ(limits->sevenDay->usedPercent, 40);
  ASSERT_TRUE(limits->models);
  EXPECT_EQ(limits->models->size(), 2u);
  EXPECT_EQ(limits->models->at("sonnet").usedPercent, 5);
  EXPECT_EQ(limits->models->at("opus_4_1").usedPercent, 6.5);

  // Percentages above 100 are capped, not rejected.
  EXPECT_EQ(Command::limitsInText("Current session: 150% used", kTenAmNewYork)->fiveHour->usedPercent, 100);
  EXPECT_EQ(Command::limitsInText("Current week: 40% used", kTenAmNewYork)->sevenDay->usedPercent, 40);
  // The word after the zone keeps the line from matching, and with no other line the result is
  // empty instead of a limit without its reset time.
  EXPECT_FALSE(Command::limitsInText("Current session: 1% used · resets 3pm (UTC) now", kTenAmNewYork));
  EXPECT_FALSE(Command::limitsInText("", kTenAmNewYork));
}

TEST(ClaudeUsageCommand, ResetTimesAndUnknownPhrasesOrZones) {
  // An unknown phrase or zone costs only the reset time; the percentage of that line is kept.
  auto limits = Command::limitsInText(
      "Current session: 30% used \u00B7 resets 3pm (America/New_York)\n"
      "Current week (all models): 10% used \u00B7 resets Foo 9 at 9am (America/New_York)\n"
      "Current week (Sonnet only): 20% used \u00B7 resets 3pm (Nowhere/Else)",
      kTenAmNewYork);
  ASSERT_TRUE(limits);
  // Five hours after the 10:00 passed in: 1759932000 + 18000.
  EXPECT_EQ(limits->fiveHour->resetsAt, utc(1759950000));  // 15:00 EDT
  EXPECT_EQ(limits->sevenDay->usedPercent, 10);
  EXPECT_FALSE(limits->sevenDay->resetsAt);
  EXPECT_EQ(limits->models->at("sonnet").usedPercent, 20);
  EXPECT_FALSE(limits->models->at("sonnet").resetsAt);
}

TEST(ClaudeUsageCommand, ResetDateTable) {
  const std::string ny = "America/New_York";
  const double today = 1759896000;  // 2025-10-08 00:00 EDT
  struct Case { std::string phrase; double nowOffset; std::optional<double> expected; };
  // A bare time means its next occurrence: "3pm" asked at 16:00 is tomorrow, but at exactly 15:00
  // it is still today. A dated phrase is more lenient: on October 9 at 20:00, eleven hours late,
  // it keeps this year, while a day later, 35 hours late, it moves to the next. 12am is hour 0 and
  // 12pm is hour 12.
  for (const auto& c : std::vector<Case>{
           {"3pm", 10 * 3600, today + 15 * 3600},
           {"3pm", 16 * 3600, today + 86400 + 15 * 3600},
           {"3pm", 15 * 3600, today + 15 * 3600},
           {"9:30am", 0, today + 9.5 * 3600},
           {"12am", 0, today},
           {"12pm", 0, today + 12 * 3600},
           {"21:00", 0, today + 21 * 3600},
           {"3 PM", 0, today + 15 * 3600},
           {"Oct 9 at 9am", 10 * 3600, today + 86400 + 9 * 3600},
           {"Oct 9 at 9am", 86400 + 20 * 3600, today + 86400 + 9 * 3600},              // less than a day after
           {"Oct 9 at 9am", 2 * 86400 + 20 * 3600, 1791550800},                        // 2026-10-09 09:00 EDT
           {"Foo 9 at 9am", 0, std::nullopt},
           {"soon", 0, std::nullopt},
       }) {
    EXPECT_EQ(Command::resetDate(c.phrase, ny, utc(today + c.nowOffset)),
              c.expected ? std::optional(utc(*c.expected)) : std::nullopt)
        << c.phrase << " at +" << c.nowOffset;
  }
  // An unknown zone gives no date; falling back to another zone would give a wrong time.
  EXPECT_FALSE(Command::resetDate("3pm", "Nowhere/Else", kTenAmNewYork));
}

TEST(ClaudeUsageCommand, ModelKeys) {
  // A closing "only" is removed in any letter case, the rest is lower-cased, and each character
  // other than a plain letter or digit becomes one underscore without merging runs. So "é" and two
  // spaces give three. An "e" with a combining accent counts as a single character and gives one
  // underscore, not "e_".
  for (auto [label, key] : std::vector<std::pair<std::string, std::string>>{
           {"Sonnet only", "sonnet"}, {"Opus 4.1 only", "opus_4_1"}, {"Claude Design", "claude_design"},
           {"Sonnet Only", "sonnet"}, {"caf\u00E9  x", "caf___x"}, {"e\u0301", "_"}}) {
    EXPECT_EQ(Command::modelKey(label), key) << label;
  }
}
