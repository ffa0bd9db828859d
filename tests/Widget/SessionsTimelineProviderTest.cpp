/*
 * Checks how stored sessions and shared settings become dated widget entries, and how the widget's
 * buttons change the stored sessions. The tests write records through SessionStore and flags
 * through a Defaults suite, then ask the provider for a timeline or a snapshot and compare ids,
 * dates and the reload policy. SessionStore is given no path, so each test creates its TempHome
 * before it stores or reads anything. Times are offsets from one ManualClock, which lets the
 * expected dates be exact.
 */
#include "Widget/SessionsTimelineProvider.h"

#include <gtest/gtest.h>

#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/Defaults.h"
#include "Platform/Paths.h"
#include "Widget/ClearFinishedSessionsIntent.h"
#include "Widget/DismissSessionIntent.h"
#include "Widget/ShowSessionsPageIntent.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

Dates::Date ago(const Clock& clock, double seconds) {
  // A duration counted in doubles does not convert implicitly to an integer tick, so the cast
  // brings it to the date's own unit and drops any smaller fraction.
  return clock.now() - std::chrono::duration_cast<Dates::Date::duration>(std::chrono::duration<double>(seconds));
}

// Goes through SessionStore::apply, so the provider later reads a record that was really saved.
// Both date fields get the same value, so a session's age does not depend on which of them is
// read.
void store(Provider provider, std::string id, AgentSession::State state, Dates::Date updated) {
  AgentSession record{provider, id, "proj", std::nullopt, state, updated, updated};
  SessionStore::apply(SessionTransition::upsert(record), provider, id);
}

// Keeps the entry's order, so comparing the result checks the sorting as well as the selection.
std::vector<std::string> ids(const SessionsEntry& entry) {
  std::vector<std::string> result;
  for (const auto& s : entry.sessions) result.push_back(s.sessionID);
  return result;
}

}  // namespace

TEST(SessionsTimelineProvider, EmptyFolderGivesOneEntryAndAVisitInFifteenMinutes) {
  test::TempHome home;
  ManualClock clock;
  Defaults suite(Paths::sharedDefaultsFile());
  auto timeline = SessionsTimelineProvider::timeline(SelectProviderIntent{}, clock, &suite);
  ASSERT_EQ(timeline.entries.size(), 1u);
  EXPECT_TRUE(timeline.entries[0].sessions.empty());
  EXPECT_EQ(timeline.entries[0].provider, Provider::claude);
  // 900 seconds are the fifteen minutes. With nothing stored no later change can be foreseen, so
  // the timeline asks for a reload at a time instead of at its end.
  EXPECT_EQ(timeline.policy, ReloadPolicy::after(clock.now() + std::chrono::seconds(900)));
}

TEST(SessionsTimelineProvider, SessionLeavingWithinAMinuteGivesASecondEntryWithoutIt) {
  test::TempHome home;
  ManualClock clock;
  // Thirty seconds short of a day old: the session still counts at now, but is 86,430 seconds old
  // at the second entry, 60 seconds later, and has dropped out by then.
  store(Provider::claude, "ending", AgentSession::State::done, ago(clock, 86'400 - 30));
  store(Provider::claude, "staying", AgentSession::State::running, ago(clock, 60));
  auto timeline = SessionsTimelineProvider::timeline(SelectProviderIntent{}, clock, nullptr);
  ASSERT_EQ(timeline.entries.size(), 2u);
  // The running session comes first although it was stored second.
  EXPECT_EQ(ids(timeline.entries[0]), (std::vector<std::string>{"staying", "ending"}));
  EXPECT_EQ(timeline.entries[1].date, clock.now() + std::chrono::seconds(60));
  EXPECT_EQ(ids(timeline.entries[1]), (std::vector<std::string>{"staying"}));
  EXPECT_EQ(timeline.policy, ReloadPolicy::atEnd());
}

TEST(SessionsTimelineProvider, PageChoiceLapsesInASecondEntry) {
  test::TempHome home;
  ManualClock clock;
  Defaults suite(Paths::sharedDefaultsFile());
  store(Provider::claude, "a", AgentSession::State::running, ago(clock, 60));
  // The choice was made 100 seconds ago and lapses 200 seconds from now, so it holds for 300
  // seconds in all. The offset 8 is passed on as it is, even though just one session is stored;
  // fitting it to the list is not the provider's work.
  ShowSessionsPageIntent{ProviderOption::claude, 8}.perform(&suite, ago(clock, 100));
  auto timeline = SessionsTimelineProvider::timeline(SelectProviderIntent{}, clock, &suite);
  ASSERT_EQ(timeline.entries.size(), 2u);
  EXPECT_EQ(timeline.entries[0].pageOffset, 8);
  EXPECT_EQ(timeline.entries[1].date, clock.now() + std::chrono::seconds(200));
  EXPECT_EQ(timeline.entries[1].pageOffset, 0);
}

TEST(SessionsTimelineProvider, CodexListsOnlyMainChatsAndReadsItsFlags) {
  test::TempHome home;
  ManualClock clock;
  Defaults suite(Paths::sharedDefaultsFile());
  store(Provider::codex, "main", AgentSession::State::running, ago(clock, 60));
  store(Provider::codex, "sub", AgentSession::State::running, ago(clock, 60));
  store(Provider::claude, "c", AgentSession::State::running, ago(clock, 60));
  const SelectProviderIntent codex{ProviderOption::codex};

  // No main-chat file yet: no Codex session; Claude is unaffected.
  EXPECT_TRUE(SessionsTimelineProvider::timeline(codex, clock, &suite).entries[0].sessions.empty());
  EXPECT_EQ(ids(SessionsTimelineProvider::timeline(SelectProviderIntent{}, clock, &suite).entries[0]),
            (std::vector<std::string>{"c"}));

  // The same stored records are read again below. The saved list now lets "main" through, while
  // "sub" stays out because it is not in it.
  CodexMainChatsStore::save(CodexMainChats{{"main"}});
  suite.set("tracksSessions", true);
  suite.set("codexHooksNeedApproval", true);
  // The list names Claude alone, so Codex counts as not installed even though it has a stored
  // session.
  suite.set("installedProviders", nlohmann::json::array({"claude"}));
  const auto entry = SessionsTimelineProvider::timeline(codex, clock, &suite).entries[0];
  EXPECT_EQ(ids(entry), (std::vector<std::string>{"main"}));
  EXPECT_TRUE(entry.isTracking);
  EXPECT_TRUE(entry.needsApproval);
  EXPECT_FALSE(entry.isInstalled);
  // The approval flag concerns Codex, so the Claude entry must not pick it up from the same suite.
  const auto claude = SessionsTimelineProvider::timeline(SelectProviderIntent{}, clock, &suite).entries[0];
  EXPECT_FALSE(claude.needsApproval);
  EXPECT_TRUE(claude.isInstalled);
}

TEST(SessionsTimelineProvider, WithoutASuiteTrackingIsOffAndTheAgentCountsAsInstalled) {
  test::TempHome home;
  ManualClock clock;
  const auto entry = SessionsTimelineProvider::timeline(SelectProviderIntent{ProviderOption::codex}, clock, nullptr).entries[0];
  EXPECT_FALSE(entry.isTracking);
  EXPECT_FALSE(entry.needsApproval);
  // Without settings the agent is taken as present; a false here would make the view show its
  // "isn't installed" message instead of the sessions.
  EXPECT_TRUE(entry.isInstalled);
  EXPECT_EQ(entry.pageOffset, 0);
}

TEST(SessionsTimelineProvider, GalleryShowsTheSampleAndReadsNoFiles) {
  test::TempHome home;
  ManualClock clock;
  // A stored session that must not appear: the true argument asks for the gallery's sample,
  // whatever is on disk.
  store(Provider::codex, "real", AgentSession::State::running, ago(clock, 60));
  const auto entry = SessionsTimelineProvider::snapshot(SelectProviderIntent{ProviderOption::codex}, true, clock, nullptr);
  EXPECT_EQ(entry, SessionsEntry::preview(Provider::codex, clock.now()));
  EXPECT_EQ(ids(entry), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(SessionsIntents, ButtonsChangeOnlyWhatTheyName) {
  test::TempHome home;
  ManualClock clock;
  store(Provider::claude, "done", AgentSession::State::done, ago(clock, 60));
  store(Provider::claude, "other-done", AgentSession::State::done, ago(clock, 60));
  store(Provider::claude, "running", AgentSession::State::running, ago(clock, 60));

  DismissSessionIntent{ProviderOption::claude, std::string("done")}.perform();
  DismissSessionIntent{ProviderOption::claude, std::string("done")}.perform();  // already gone: nothing
  DismissSessionIntent{ProviderOption::claude, std::string("../running")}.perform();  // invalid id: nothing
  // An intent without any values must leave the store alone too. The checks below run after all
  // four calls, so they cover the repeated and the invalid one as well.
  DismissSessionIntent{}.perform();
  EXPECT_FALSE(SessionStore::load(Provider::claude, "done"));
  EXPECT_TRUE(SessionStore::load(Provider::claude, "other-done"));
  EXPECT_TRUE(SessionStore::load(Provider::claude, "running"));

  // Clearing for Codex must not touch Claude's finished session; the next call, for Claude,
  // removes it and keeps the running one.
  ClearFinishedSessionsIntent{ProviderOption::codex}.perform();
  EXPECT_TRUE(SessionStore::load(Provider::claude, "other-done"));
  ClearFinishedSessionsIntent{ProviderOption::claude}.perform();
  EXPECT_FALSE(SessionStore::load(Provider::claude, "other-done"));
  EXPECT_TRUE(SessionStore::load(Provider::claude, "running"));
}
