#include <gtest/gtest.h>

#include "App/Agents/CodexSessionsResolver.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/DesktopEntries.h"
#include "PlatformUI/Scheduler.h"
#include "tests/support/AgentPeers.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

// The real `codex app-server` answers "thread not loaded: <id>" for a thread it does not know;
// that reply settles the session as not a main chat and takes it out of the stored set.
TEST(CodexSessionsResolverAppServer, AnUnknownThreadIsNotAMainChat) {
  auto codex = DesktopEntries::findProgram("codex");
  if (!codex) VESK_AGENT_TOOL_MISSING("the codex command-line tool is not installed");
  test::qtApp();
  test::TempHome home;
  // The client looks for codex where installers put it, ~/.local/bin first.
  std::filesystem::create_directories(home.home() / ".local/bin");
  std::filesystem::create_symlink(*codex, home.home() / ".local/bin/codex");
  const std::string id = "019b0000-0000-7000-8000-00000000abcd";
  AgentSession s;
  s.provider = Provider::codex;
  s.sessionID = id;
  s.project = "p";
  s.updatedAt = std::chrono::system_clock::now() - 5min;
  s.turnStartedAt = s.updatedAt;
  SessionStore::apply(SessionTransition::upsert(s), Provider::codex, id);
  CodexMainChatsStore::save(CodexMainChats{{id}});

  ManualScheduler scheduler{std::make_shared<ManualClock>(std::chrono::system_clock::now())};
  int changes = 0;
  CodexSessionsResolver resolver([&] { ++changes; }, CodexSessionsResolver::Dependencies::forThisMachine(scheduler));
  resolver.requestRefresh(true);
  scheduler.advance(250ms);
  ASSERT_TRUE(test::waitUntil([&] { return !resolver.isPending(); }, 60s));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(CodexMainChatsStore::load().threadIDs.empty());
}
