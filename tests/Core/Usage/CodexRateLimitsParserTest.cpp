/*
 * Feeds hand-written Codex replies to the parser and checks what comes back: a reading with its
 * windows, plan and credits, or one of two kinds of exception. The replies are raw JSON text, so
 * malformed and truncated input goes in the same way as good input. Successful replies are built
 * by limitsReply and compared field by field, while bad ones pass through failure, which turns the
 * thrown exception into a string that a table can hold. CodexPlan is also tested directly, without
 * a reply around it.
 */
#include "Core/Usage/CodexRateLimitsParser.h"

#include <gtest/gtest.h>

#include "Core/Usage/ProviderSetup.h"

using namespace vesk;

namespace {

// The "setup: " prefix keeps a required setup step apart from a parse error with the same wording.
// An exception of another type isn't caught here, so it fails the test instead of being compared.
std::string failure(const std::string& reply) {
  try {
    CodexRateLimitsParser::reading(reply);
  } catch (const ParseError& error) {
    return error.message();
  } catch (const SetupRequired& setup) {
    return "setup: " + std::string(rawValue(setup.setup()));
  }
  return "(no failure)";
}

// Both arguments are pasted in unchecked. The extra text lands after the rateLimits value but
// still inside result, so it has to start with a comma, as in ,"rateLimitResetCredits":{...}.
std::string limitsReply(const std::string& rateLimits, const std::string& extra = "") {
  return R"({"id":2,"result":{"rateLimits":)" + rateLimits + extra + "}}";
}

}  // namespace

TEST(CodexRateLimitsParser, FullReply) {
  auto reading = CodexRateLimitsParser::reading(limitsReply(
      R"({"planType":"PRO","primary":{"usedPercent":12.5,"windowDurationMins":10080,"resetsAt":1735693200},
          "secondary":{"usedPercent":40,"windowDurationMins":300},
          "credits":{"hasCredits":true,"unlimited":false,"balance":"12.50"}})",
      R"(,"rateLimitResetCredits":{"availableCount":2})"));
  ASSERT_EQ(reading.windows.size(), 2u);
  // Windows are ordered by length, not by their place in the reply: the secondary one of 300
  // minutes comes before the primary one of 10080. The id is built from the length, so it doesn't
  // depend on that place either.
  EXPECT_EQ(reading.windows[0], (UsageWindow{.id = "codex-300", .minutes = 300, .usedPercent = 40}));
  EXPECT_EQ(reading.windows[1], (UsageWindow{.id = "codex-10080", .minutes = 10080, .usedPercent = 12.5,
                                             .resetsAt = Dates::fromSecondsSince1970(1735693200)}));
  EXPECT_EQ(reading.plan, "pro");
  // The reply holds no multiplier. The 20 follows from the plan type "PRO", which is also lowered
  // to "pro".
  EXPECT_EQ(reading.planMultiplier, 20);
  EXPECT_EQ(reading.credits, (Credits{*Decimal::parse("12.5"), false}));
  EXPECT_EQ(reading.resetCredits, 2);
  // The reply carries no time of observation, so the field stays empty and the merge into a
  // snapshot uses its own time.
  EXPECT_FALSE(reading.observedAt);
  EXPECT_FALSE(reading.setup);
}

TEST(CodexRateLimitsParser, WindowsWithoutLengthSortLastAndKeepTheirOrder) {
  auto reading = CodexRateLimitsParser::reading(limitsReply(
      R"({"primary":{"usedPercent":1},"secondary":{"usedPercent":2}})"));
  ASSERT_EQ(reading.windows.size(), 2u);
  // A missing length reads as 0 in the id, yet minutes stays empty, so "codex-0" doesn't mean a
  // window of zero minutes.
  EXPECT_EQ(reading.windows[0].id, "codex-0");
  EXPECT_FALSE(reading.windows[0].minutes);
  EXPECT_EQ(reading.windows[0].usedPercent, 1);
  EXPECT_EQ(reading.windows[1].usedPercent, 2);
  auto mixed = CodexRateLimitsParser::reading(limitsReply(
      R"({"primary":{"usedPercent":1},"secondary":{"usedPercent":2,"windowDurationMins":60}})"));
  // The primary window has no length here, so the secondary one of 60 minutes moves ahead of it.
  EXPECT_EQ(mixed.windows[0].id, "codex-60");
}

TEST(CodexRateLimitsParser, CreditsAndPlans) {
  struct Case { std::string credits; std::optional<Credits> expected; };
  // A credits object yields credits even when its balance is missing or unreadable: "abc" becomes
  // zero. A null means no credits at all. The long balance would lose digits if it went through a
  // double.
  for (const auto& c : std::vector<Case>{{R"("credits":{"balance":"abc"})", Credits{Decimal(), false}},
                                         {R"("credits":{"unlimited":true})", Credits{Decimal(), true}},
                                         {R"("credits":{"balance":"1234567890.123456789"})",
                                          Credits{*Decimal::parse("1234567890.123456789"), false}},
                                         {R"("credits":null)", std::nullopt}}) {
    EXPECT_EQ(CodexRateLimitsParser::reading(limitsReply("{" + c.credits + "}")).credits, c.expected) << c.credits;
  }
  struct Plan { std::optional<std::string> type; std::optional<std::string> plan; std::optional<std::int64_t> multiplier; };
  // Both spellings of the lite plan become "pro" with 5, against 20 for plain "pro". Other names
  // keep their case, as "Basic" does, and get a multiplier only when the text holds one, as in
  // "team 5x".
  for (const auto& p : std::vector<Plan>{{std::nullopt, std::nullopt, std::nullopt}, {"pro", "pro", 20},
                                         {"pro_lite", "pro", 5}, {"ProLite", "pro", 5}, {"Basic", "Basic", std::nullopt},
                                         {"team 5x", "team 5x", 5}}) {
    CodexPlan plan(p.type);
    EXPECT_EQ(plan.plan, p.plan) << p.type.value_or("(none)");
    EXPECT_EQ(plan.multiplier, p.multiplier) << p.type.value_or("(none)");
  }
  // An empty rateLimits object is a success with nothing in it. A result without rateLimits is a
  // failure, as the Failures table shows.
  auto empty = CodexRateLimitsParser::reading(limitsReply("{}"));
  EXPECT_EQ(empty, ProviderReading{});
}

TEST(CodexRateLimitsParser, Failures) {
  struct Case { std::string reply; std::string message; };
  // An error member wins over a result in the same reply, hence "later". Types are strict: a
  // usedPercent of "5" or a balance of 12.5 makes the whole reply unreadable. Among the
  // authentication messages, the one about an expired token stays an ordinary error, and an error
  // without a message gets a fixed text.
  for (const auto& c : std::vector<Case>{
           {"not json", "Unreadable Codex response"},
           {"[1,2]", "Unreadable Codex response"},
           {R"({"id":2,"result":{"rateLimits":{"credits":{"balance":12.5}}}})", "Unreadable Codex response"},
           {R"({"id":2,"result":{"rateLimits":{"primary":{"windowDurationMins":300}}}})", "Unreadable Codex response"},
           {R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":"5"}}}})", "Unreadable Codex response"},
           {R"({"id":2,"result":{"rateLimits":[]}})", "Unreadable Codex response"},
           {R"({"id":2,"result":{"rateLimits":{}},"error":{"code":1,"message":"later"}})", "later"},
           // A signed-out account is a step for the user, told in words, not Codex's error text.
           {R"({"error":{"code":-32600,"message":"codex account authentication required to read rate limits"},"id":2})",
            "setup: codexSignedOut"},
           {R"({"id":2,"error":{"message":"Not logged in"}})", "setup: codexSignedOut"},
           {R"({"id":2,"error":{"message":"authentication failed: token expired"}})",
            "authentication failed: token expired"},
           {R"({"id":2,"error":{}})", "Codex rejected the rate limit request"},
           {R"({"id":2,"result":{}})", "Codex returned no limits, run codex once"},
           {R"({"id":2})", "Codex returned no limits, run codex once"},
           {R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":1)", "Unreadable Codex response"},
       }) {
    EXPECT_EQ(failure(c.reply), c.message) << c.reply;
  }
}
