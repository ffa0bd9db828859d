// The whole refresh with the real agent tools, signed out and offline.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "App/Providers/ClaudeUsageProvider.h"
#include "App/Providers/CodexUsageProvider.h"
#include "App/Providers/UsageRefresher.h"
#include "Core/Usage/SnapshotStore.h"
#include "Platform/Defaults.h"
#include "Platform/Paths.h"
#include "tests/support/AgentPeers.h"

using namespace vesk;

// Takes one pass through both real providers and checks it twice, in the returned snapshot and in
// the file the refresher saved. Being signed out counts as a setup state, so `error` has to stay
// empty for both.
TEST(LiveRefresh, SignedOutToolsEndInTheSnapshotFile) {
  auto claude = test::installedTool("claude");
  auto codex = test::installedTool("codex");
  if (!claude || !codex) VESK_AGENT_TOOL_MISSING("the Claude Code and Codex CLIs are not installed");
  test::TempHome home;
  // Made after the temporary home, so the path is worked out with that home in place.
  Defaults defaults(Paths::appDefaultsFile());
  const auto clock = std::make_shared<SystemClock>();
  auto probe = std::make_shared<ClaudeUsageProbe>([&] { return std::optional(claude->string()); }, std::chrono::seconds(60), clock);
  std::vector<std::shared_ptr<UsageProviding>> providers{
      std::make_shared<ClaudeUsageProvider>(probe, defaults, ClaudeUsageProvider::Sources{}, clock),
      std::make_shared<CodexUsageProvider>(CodexAppServer(std::chrono::seconds(120), [&] { return codex; }))};
  UsageRefresher refresher(providers, SnapshotStore::load, SnapshotStore::save, defaults, clock);
  auto before = clock->now();

  auto result = refresher.refresh();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->providers.size(), 2u);
  EXPECT_EQ(result->usage(Provider::claude)->setup, ProviderSetup::claudeCodeSignedOut);
  EXPECT_FALSE(result->usage(Provider::claude)->error);
  EXPECT_EQ(result->usage(Provider::codex)->setup, ProviderSetup::codexSignedOut);
  EXPECT_FALSE(result->usage(Provider::codex)->error);

  auto file = nlohmann::json::parse(test::readText(*SnapshotStore::fileURL()));
  ASSERT_EQ(file["providers"].size(), 2u);
  // The comparison covers the whole object, so it also proves that no `error` and no `updatedAt`
  // is written for a provider that has not succeeded yet.
  EXPECT_EQ(file["providers"][0], (nlohmann::json{{"provider", "claude"}, {"windows", nlohmann::json::array()},
                                                  {"resetCredits", 0}, {"setup", "claudeCodeSignedOut"}}));
  EXPECT_EQ(file["providers"][1]["provider"], "codex");
  EXPECT_EQ(file["providers"][1]["setup"], "codexSignedOut");
  // Reading the file back has to give an equal snapshot, so nothing of the result is lost in the
  // JSON.
  EXPECT_EQ(SnapshotStore::load(), result);

  // A later success would be dated in seconds since 2001.
  UsageSnapshot dated = *result;
  // An empty reading still counts as a success and dates the entry, here with the time taken
  // before the pass.
  dated.apply(ProviderReading{}, Provider::codex, before);
  SnapshotStore::save(dated);
  auto saved = nlohmann::json::parse(test::readText(*SnapshotStore::fileURL()));
  // 978307200 is the number of seconds from the start of 1970 to the start of 2001 in UTC;
  // 1800000000 since 1970, for example, is saved as 821692800. The tolerance absorbs rounding of
  // the fractional seconds.
  EXPECT_NEAR(saved["providers"][1]["updatedAt"].get<double>(), Dates::secondsSince1970(before) - 978307200.0, 0.001);
}
