/*
 * Runs the usage probe against a shell script that plays the command line tool, and checks how
 * often it starts the tool, what it passes along and how it reads the answer. Most tests pass the
 * time into reading() themselves, so waits of minutes cost nothing. A reading gives limits, gives
 * nothing when it isn't due, or throws: SetupRequired when the user must act, ProbeError when the
 * tool fails. The last test uses the installed tool instead.
 */
#include "App/Providers/ClaudeUsageProbe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "App/Providers/ProbeError.h"
#include "Platform/Defaults.h"
#include "tests/support/AgentPeers.h"
#include "tests/support/ManualClock.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const std::string kSession = R"({"result":"Current session: 12% used","local_command":"usage"})";
// Differs from the answer above in having no session line, which is what marks it as signed out
// although is_error is false.
const std::string kSignedOut = R"({"result":"Total cost: $0.00","local_command":"usage","is_error":false})";

class ClaudeUsageProbeTest : public ::testing::Test {
 protected:
  // A fake `claude` that counts its runs and prints `answer` (a file, so tests can change it).
  ClaudeUsageProbe probe(std::chrono::milliseconds limit = 60s) {
    // Each run adds a line to the runs file, saves its environment and arguments, then prints the
    // answer file. The answer is read at run time and may change between readings, while extra is
    // built into the script here and must be set before probe() is called.
    auto script = test::writeScript(home.root(), "claude",
                                    "echo run >> '" + runs().string() + "'\nenv > '" + (home.root() / "env").string() +
                                        "'\necho \"$@\" > '" + (home.root() / "args").string() + "'\ncat '" +
                                        answer().string() + "'\n" + extra);
    return ClaudeUsageProbe([script] { return std::optional(script.string()); }, limit, clock);
  }
  std::filesystem::path answer() const { return home.root() / "answer"; }
  std::filesystem::path runs() const { return home.root() / "runs"; }
  void setAnswer(const std::string& text) { test::writeText(answer(), text); }
  std::size_t runCount() const {
    // The script creates this file on its first run, so a missing file means that nothing was
    // started.
    if (!std::filesystem::exists(runs())) return 0;
    auto text = test::readText(runs());
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  test::TempHome home;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::string extra;
};

// Catches only the given error type; any other exception leaves the function and fails the test.
// The fixed text at the end can't match an expected message, so a call that doesn't throw is
// noticed too.
template <class Error>
std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no such failure)";
}

}  // namespace

TEST_F(ClaudeUsageProbeTest, RunsAtMostEveryTwoMinutes) {
  setAnswer(kSession);
  auto subject = probe();
  auto now = clock->now();
  auto first = subject.reading(now);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->windows.size(), 1u);
  EXPECT_EQ(first->windows[0].id, "claude-5h");
  EXPECT_EQ(first->windows[0].usedPercent, 12);
  EXPECT_FALSE(subject.reading(now + 1s));
  // The limit is inclusive: 119 seconds after the first run is too early, 120 is due. The early
  // calls return empty without starting the tool, hence two runs for four readings.
  EXPECT_FALSE(subject.reading(now + 119s));
  EXPECT_TRUE(subject.reading(now + 120s));
  EXPECT_EQ(runCount(), 2u);
  EXPECT_FALSE(subject.setup());
}

TEST_F(ClaudeUsageProbeTest, SignedOutRetriesAfterFiveSeconds) {
  setAnswer(kSignedOut);
  auto subject = probe();
  auto now = clock->now();
  try {
    subject.reading(now);
    FAIL();
  } catch (const SetupRequired& required) {
    EXPECT_EQ(required.setup(), ProviderSetup::claudeCodeSignedOut);
  }
  EXPECT_EQ(subject.setup(), ProviderSetup::claudeCodeSignedOut);
  // Signed out shortens the wait from 120 seconds to 5, so a new sign-in shows up quickly. At 4
  // seconds the call returns empty and doesn't throw again.
  EXPECT_FALSE(subject.reading(now + 4s));
  setAnswer(kSession);
  EXPECT_TRUE(subject.reading(now + 5s));
  EXPECT_FALSE(subject.setup());
}

TEST_F(ClaudeUsageProbeTest, MissingClaudeStartsNothing) {
  ClaudeUsageProbe subject([] { return std::optional<std::string>(); }, 10s, clock);
  // Both calls use the same time and both throw, so a missing tool is reported on each reading and
  // not held back by the waiting time.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(subject.reading(clock->now()), SetupRequired);
  EXPECT_EQ(subject.setup(), ProviderSetup::claudeCodeMissing);
}

TEST_F(ClaudeUsageProbeTest, FailuresOfTheAnswer) {
  setAnswer("garbage");
  auto subject = probe();
  auto now = clock->now();
  EXPECT_EQ(messageOf<ProbeError>([&] { subject.reading(now); }), "Claude Code's usage answer was unreadable.");
  // Without local_command the answer counts as coming from a version that can't report usage, and
  // the probe stops for good. The unreadable answer before it only cost one turn, as the run at
  // 120 seconds shows.
  setAnswer(R"({"result":"Current session: 12% used"})");
  EXPECT_EQ(messageOf<ProbeError>([&] { subject.reading(now + 120s); }),
            "This Claude Code version doesn't report usage to Vesk.");
  setAnswer(kSession);
  EXPECT_FALSE(subject.reading(now + 1h)) << "a retired probe never runs again";
  EXPECT_EQ(runCount(), 2u);
}

TEST_F(ClaudeUsageProbeTest, AHangingClaudeIsEndedAtTheTimeLimit) {
  setAnswer(kSession);
  // The script prints a valid answer first and then sleeps, so output alone isn't enough: the tool
  // must also finish within the limit.
  extra = "sleep 30\n";
  auto subject = probe(300ms);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(messageOf<ProbeError>([&] { subject.reading(clock->now()); }), "Claude Code didn't answer in time.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  extra.clear();
}

TEST_F(ClaudeUsageProbeTest, CommandLineEnvironmentAndAccountPlan) {
  setAnswer(kSession);
  // The plan is read from the account file in the home folder: "claude_max" becomes "max" and
  // "x_20x" becomes 20.
  test::writeText(home.home() / ".claude.json",
                  R"({"oauthAccount":{"organizationType":"claude_max","organizationRateLimitTier":"x_20x"}})");
  auto reading = probe().reading(clock->now());
  EXPECT_EQ(reading->plan, "max");
  EXPECT_EQ(reading->planMultiplier, 20);
  // The script's echo joins the arguments with spaces, so the empty value after --setting-sources
  // shows up as two spaces in a row.
  EXPECT_EQ(test::readText(home.root() / "args"),
            "-p /usage --output-format json --no-session-persistence --setting-sources  --strict-mcp-config "
            "--mcp-config {\"mcpServers\":{}} --max-turns 1\n");
  auto env = test::readText(home.root() / "env");
  EXPECT_NE(env.find("LANG=en_US.UTF-8\n"), std::string::npos);
  EXPECT_NE(env.find("HOME=" + home.home().string() + "\n"), std::string::npos);
  EXPECT_NE(env.find("PATH=" + home.home().string() + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin\n"),
            std::string::npos);
  EXPECT_EQ(env.find("XDG_DATA_HOME"), std::string::npos) << "only the listed variables reach the child";
}

TEST_F(ClaudeUsageProbeTest, EnabledUnlessTheSettingIsFalse) {
  Defaults defaults(home.root() / "defaults.json");
  EXPECT_TRUE(ClaudeUsageProbe::isEnabled(defaults));
  // Only a stored boolean false turns the probe off; a text such as "no" leaves it on.
  defaults.set("claudeUsageCommand", "no");
  EXPECT_TRUE(ClaudeUsageProbe::isEnabled(defaults));
  defaults.set("claudeUsageCommand", false);
  EXPECT_FALSE(ClaudeUsageProbe::isEnabled(defaults));
}

TEST(ClaudeUsageProbeReal, SignedOutClaudeCodeAsksForSignIn) {
  auto claude = test::installedTool("claude");
  if (!claude) VESK_AGENT_TOOL_MISSING("Claude Code is not installed");
  // A fresh home holds no sign-in, so the installed tool has to answer as signed out whatever
  // account the machine uses.
  test::TempHome home;
  const auto clock = std::make_shared<SystemClock>();
  ClaudeUsageProbe probe([&] { return std::optional(claude->string()); }, 60s, clock);
  try {
    probe.reading(clock->now());
    FAIL() << "a signed-out Claude Code gave limits";
  } catch (const SetupRequired& required) {
    EXPECT_EQ(required.setup(), ProviderSetup::claudeCodeSignedOut);
  }
}
