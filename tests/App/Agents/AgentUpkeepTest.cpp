/*
 * Drives AgentUpkeep through its two asynchronous calls, opening a session link and switching
 * session tracking, and checks what each leaves behind. Both take a completion callback, so a case
 * starts the call, waits until the callback has set a flag, and only then looks at the opened
 * links, the reload requests, the stored records or the settings file. The link cases share one
 * upkeep and one session store, so a record removed by one case is gone for the later ones; the
 * hook cases build a new environment each time.
 */
#include "App/Agents/AgentUpkeep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "App/Agents/HookInstaller.h"
#include "Core/Agents/SessionLink.h"
#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/AtomicFile.h"
#include "tests/support/StoredSession.h"
#include "tests/support/TestEnvironment.h"

namespace vesk {
namespace {

// The upkeep over the test environment's home, settings and manual clock, writing down the
// widget reloads it asks for and the sessions it opens.
struct Upkeep : test::TestEnvironment {
  // Link text and provider in call order. The link test clears it before each case, so a size of 1
  // means that this case opened exactly one link.
  std::vector<std::pair<std::string, Provider>> openedLinks;

  // The pointers and the captured this refer to this object, so it must outlive the AgentUpkeep
  // built from the result. The tests declare it first, and locals are destroyed in reverse order.
  AgentUpkeep::Dependencies dependencies() {
    AgentUpkeep::Dependencies deps;
    deps.defaults = &defaults;
    deps.sharedDefaults = &shared;
    deps.scheduler = &scheduler;
    deps.home = home.home();
    deps.reloadWidgets = [this](const std::string& kind) { reloads.push_back(kind); };
    deps.claudeDesktopSessions = home.root() / "claude-code-sessions";
    deps.openRecordedSession = [this](const Url& url, const SessionResume& resume) {
      openedLinks.emplace_back(url.toString(), resume.provider);
    };
    return deps;
  }
};

TEST(AgentUpkeepTest, SessionLinksOpenTheAgentAppAndRetireFinishedSessions) {
  Upkeep h;
  AgentUpkeep agents(h.dependencies());
  test::storeSession(Provider::claude, "cli-done", AgentSession::State::done, h.clock->now());
  test::storeSession(Provider::claude, "cli-running", AgentSession::State::running, h.clock->now());
  test::storeSession(Provider::codex, "thread-main", AgentSession::State::waiting, h.clock->now());
  test::storeSession(Provider::codex, "thread-sub", AgentSession::State::running, h.clock->now());
  // Only thread-main is in the set, so the link to thread-sub is ignored although its record is
  // stored.
  CodexMainChatsStore::save(CodexMainChats{{"thread-main"}});
  std::filesystem::create_directories(h.home.root() / "claude-code-sessions/proj");
  // This record ties the command-line id cli-done to the desktop id local_abc-1, which is the id
  // the opened link must carry.
  AtomicFile::write(h.home.root() / "claude-code-sessions/proj/local_abc-1.json",
                    R"({"sessionId":"local_abc-1","cliSessionId":"cli-done"})");

  struct Case {
    const char* link;
    std::optional<std::string> opens;  // the agent-app link, none = ignored
    // Looked at only when the link names a session that was stored before the call.
    bool keepsRecord;
  };
  const Case cases[] = {
      {"vesk://session?provider=claude&id=cli-done", "claude://code/continue?session=local_abc-1", false},
      {"vesk://session?id=cli-running&provider=claude", "claude://", true},  // no desktop counterpart
      {"vesk://session?provider=codex&id=thread-main", "codex://threads/thread-main", true},
      {"vesk://session?provider=codex&id=thread-sub", std::nullopt, true},  // not a main chat
      {"vesk://session?provider=claude&id=missing", std::nullopt, true},
      {"vesk://session?provider=claude&id=..", std::nullopt, true},
      {"vesk://auth/callback", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    h.openedLinks.clear();
    h.reloads.clear();
    const auto reference = SessionLink::parse(std::string_view(c.link));
    // Read before the link is opened, because opening may remove the record. A link that does not
    // parse counts as not stored.
    const bool existed = reference && SessionStore::load(reference->provider, reference->sessionID).has_value();
    bool handled = false;
    agents.openSession(c.link, [&] { handled = true; });
    // The callback must run for ignored links too, or the wait fails.
    ASSERT_TRUE(test::waitUntil([&] { return handled; }));
    if (c.opens) {
      ASSERT_EQ(h.openedLinks.size(), 1u);
      EXPECT_EQ(h.openedLinks[0].first, *c.opens);
    } else {
      EXPECT_TRUE(h.openedLinks.empty());
    }
    if (existed) {
      EXPECT_EQ(SessionStore::load(reference->provider, reference->sessionID).has_value(), c.keepsRecord);
      // Removing a record asks for one reload of the sessions widget; keeping it asks for none.
      EXPECT_EQ(std::count(h.reloads.begin(), h.reloads.end(), "AISessionsWidget"), c.keepsRecord ? 0 : 1);
    }
  }
}

TEST(AgentUpkeepTest, HookChangesRunOffTheMainThreadAndApplyTheirOutcomeOnIt) {
  struct Case {
    const char* name;
    const char* settings;  // ~/.claude/settings.json before the change
    bool tracks;
    bool fails;
  };
  const Case cases[] = {
      {"valid settings", "{}", true, false},
      {"settings that are not an object", "[1]", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Upkeep h;
    test::writeText(h.home.home() / ".claude/settings.json", c.settings);
    HookInstaller installer("/usr/bin/vesk-hook", h.home.home(), "");
    auto deps = h.dependencies();
    // The upkeep holds a plain pointer, so the installer is declared before it and destroyed after
    // it.
    deps.hookInstaller = &installer;
    AgentUpkeep upkeep(std::move(deps));
    bool done = false;
    upkeep.setTracksSessions(true, [&] { done = true; });
    EXPECT_FALSE(upkeep.tracksSessions()) << "applied before the main thread ran again";
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(upkeep.tracksSessions(), c.tracks);
    EXPECT_EQ(h.shared.boolValue("tracksSessions"), c.tracks);
    EXPECT_EQ(upkeep.sessionTrackingError().has_value(), c.fails);
    // The comparison is true when the file is untouched: \"[1]\" must survive the failure, while
    // \"{}\" must have changed after the success.
    EXPECT_EQ(test::readText(h.home.home() / ".claude/settings.json") == c.settings, c.fails);
  }
}

}  // namespace
}  // namespace vesk
