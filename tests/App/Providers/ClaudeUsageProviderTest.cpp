/*
 * Runs the Claude usage provider against a fake `claude` script that prints whatever the `answer`
 * file holds, with a temporary home, a defaults file of its own and a clock the test moves. SetUp
 * writes an answer of 70% for the week; the tests then vary the answer, the status line file, the
 * settings or the clock before they fetch. `provider()` builds a new object on every call, so what
 * carries over between two fetches is the shared probe, the defaults and the files on disk.
 */
#include "App/Providers/ClaudeUsageProvider.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "App/Providers/ProbeError.h"
#include "Core/Usage/ClaudeLimits.h"
#include "Platform/Defaults.h"
#include "Platform/JsonFile.h"
#include "tests/support/AgentPeers.h"
#include "tests/support/ManualClock.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

class ClaudeUsageProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { setAnswer(R"({"result":"Current week: 70% used","local_command":"usage"})"); }

  // With `claudeFound` false the second source returns no path, which turns the "next prompt"
  // failure of an otherwise empty fetch into SetupRequired.
  ClaudeUsageProvider provider(bool claudeFound = true) {
    ClaudeUsageProvider::Sources sources{[] { return true; },
                                         [claudeFound] { return claudeFound ? std::optional<std::string>("claude") : std::nullopt; }};
    return ClaudeUsageProvider(probe, defaults, sources, clock);
  }
  void setAnswer(const std::string& text) { test::writeText(home.root() / "answer", text); }
  // The capture time lies 60 s before the clock, so a reading built from this file alone has to be
  // observed at now - 60s.
  void writeStatusLine() {
    ClaudeLimits limits{.fiveHour = ClaudeLimits::Window{30, clock->now() + 1h}, .capturedAt = clock->now() - 60s};
    JsonFile::write(*ClaudeLimitsStore::fileURL(), limits);
  }

  // The order of the fields matters: the defaults and the script need the home's root, and
  // `makeProbe` copies `clock`, so the clock has to be set before `probe` is.
  test::TempHome home;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Defaults defaults{home.root() / "defaults.json"};
  // The script reads the file at each run, so `setAnswer` changes the next answer without a new
  // script or probe.
  std::filesystem::path script = test::writeScript(home.root(), "claude", "cat '" + (home.root() / "answer").string() + "'\n");
  std::shared_ptr<ClaudeUsageProbe> probe = makeProbe(60s);
  std::shared_ptr<ClaudeUsageProbe> makeProbe(std::chrono::milliseconds limit) {
    return std::make_shared<ClaudeUsageProbe>([this] { return std::optional(script.string()); }, limit, clock);
  }
};

// Turns the outcome of a call into text to compare. A call that returns normally gives "(no
// failure)", so a missing exception shows up as a mismatch.
std::string message(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no failure)";
}

}  // namespace

TEST_F(ClaudeUsageProviderTest, ProbeSwitchedOffUsesTheStatusLineAlone) {
  defaults.set("claudeUsageCommand", false);
  writeStatusLine();
  auto reading = provider().fetch({});
  ASSERT_EQ(reading.windows.size(), 1u);
  EXPECT_EQ(reading.windows[0].usedPercent, 30);
  EXPECT_EQ(reading.observedAt, clock->now() - 60s);
  // The 70% answer was available but not asked for, so nothing may have been cached either.
  EXPECT_FALSE(defaults.value("claudeUsageCache"));

  // With the probe off and this file gone no source is left; the failure then depends on whether
  // `claude` is found.
  std::filesystem::remove(*ClaudeLimitsStore::fileURL());
  EXPECT_EQ(message([&] { provider().fetch({}); }), "Limits appear after your next prompt in Claude Code.");
  EXPECT_THROW(provider(false).fetch({}), SetupRequired);
}

TEST_F(ClaudeUsageProviderTest, AFreshAnswerIsCachedAndMergedWithTheStatusLine) {
  writeStatusLine();
  auto reading = provider().fetch({});
  ASSERT_EQ(reading.windows.size(), 2u);
  EXPECT_EQ(reading.windows[0].id, "claude-7d");  // the live answer first
  EXPECT_EQ(reading.windows[1].id, "claude-5h");
  EXPECT_FALSE(reading.observedAt);
  // Loaded through another provider object, so the record has to come from the defaults. It holds
  // the probe's window alone, without the one from the status line.
  auto cache = provider().loadCache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->fetchedAt, clock->now());
  ASSERT_EQ(cache->windows.size(), 1u);
  EXPECT_EQ(cache->windows[0].usedPercent, 70);
}

TEST_F(ClaudeUsageProviderTest, ASkippedProbeFallsBackToTheCacheWithItsSetupState) {
  provider().fetch({});
  clock->advance(30s);
  setAnswer(R"({"result":"Current week: 1% used","local_command":"usage"})");
  auto reading = provider().fetch({});  // ran 30 s ago: skipped
  ASSERT_EQ(reading.windows.size(), 1u);
  // The first answer's 70%, not the new 1%, proves that the script did not run again; the reading
  // keeps the time of that first fetch.
  EXPECT_EQ(reading.windows[0].usedPercent, 70);
  EXPECT_FALSE(reading.setup);
  EXPECT_EQ(reading.observedAt, clock->now() - 30s);
}

TEST_F(ClaudeUsageProviderTest, SignedOutWithoutOtherSourcesIsTheSetupState) {
  setAnswer(R"({"result":"nothing","local_command":"usage"})");
  try {
    provider().fetch({});
    FAIL();
  } catch (const SetupRequired& required) {
    EXPECT_EQ(required.setup(), ProviderSetup::claudeCodeSignedOut);
  }
  writeStatusLine();
  clock->advance(5s);
  auto reading = provider().fetch({});  // the fallback carries the probe's setup state
  EXPECT_EQ(reading.setup, ProviderSetup::claudeCodeSignedOut);
  EXPECT_EQ(reading.windows.size(), 1u);
}

TEST_F(ClaudeUsageProviderTest, ATimeoutWithoutSourcesIsTheProbeError) {
  script = test::writeScript(home.root(), "claude", "sleep 30\n");
  // The limit is fixed when a probe is made, so the fixture's 60 s probe has to be replaced. The
  // script sleeps far longer than 300 ms, and neither a cache nor a status line is there to fall
  // back on.
  probe = makeProbe(300ms);
  EXPECT_EQ(message([&] { provider().fetch({}); }), "Claude Code didn't answer in time.");
}

TEST_F(ClaudeUsageProviderTest, ADamagedCacheIsNoCache) {
  // A string where a record belongs has to read as an empty cache instead of throwing.
  defaults.set("claudeUsageCache", "not a record");
  EXPECT_FALSE(provider().loadCache());
}
