/*
 * Drives a sessions-widget reloader on virtual time to pin down when it looks at the stored
 * sessions and when it reloads the widget. A request schedules a check, later requests fold into
 * it, the check loads the sessions in the background, and after the first reload another follows
 * only if the visible list has changed. The fixture supplies the loaded list, counts loads and
 * reloads, and waits for a running load after moving the clock, because virtual time does not
 * cover background work. The last test reads the real stores in a temporary home instead.
 */
#include "App/Agents/SessionsWidgetReloader.h"

#include <gtest/gtest.h>

#include "Core/Sessions/CodexMainChats.h"
#include "Core/Sessions/SessionStore.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

AgentSession makeSession(Provider provider, const std::string& id, AgentSession::State state, Dates::Date updated) {
  AgentSession s;
  s.provider = provider;
  s.sessionID = id;
  s.project = "project";
  s.state = state;
  s.updatedAt = updated;
  s.turnStartedAt = updated;
  return s;
}

struct ReloaderTest : ::testing::Test {
  QApplication& app = test::qtApp();  // checks hand their loads back through its event loop
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ManualScheduler scheduler{clock};
  // The load callback returns a copy of this from the background, so tests change it only while no
  // check is loading.
  std::vector<AgentSession> stored;
  int reloads = 0;
  int loads = 0;
  // Declared last, so it is destroyed before the scheduler, counters and list that its callbacks
  // reach.
  SessionsWidgetReloader reloader{SessionsWidgetReloader::Dependencies{
      .load = [this] { ++loads; return stored; },
      .reload = [this] { ++reloads; },
      .scheduler = &scheduler}};

  Dates::Date now() const { return clock->now(); }
  std::chrono::nanoseconds lastDelay() const { return scheduler.requests().back().delay; }
  // Virtual time, then the background load of any check it started.
  void advance(std::chrono::nanoseconds by) {
    scheduler.advance(by);
    settle(reloader);
  }
  // Takes the reloader as a parameter so a test with its own instance can wait too. A timeout ends
  // only this helper, not the calling test.
  static void settle(const SessionsWidgetReloader& reloader) {
    ASSERT_TRUE(test::waitUntil([&] { return !reloader.isLoading(); }, 60s));
  }
  // One request, then virtual time up to and through its check.
  void requestAndRun() {
    reloader.requestReload();
    scheduler.runNext();
    settle(reloader);
  }
};

}  // namespace

TEST_F(ReloaderTest, FirstRequestReloadsEvenWithoutSessions) {
  reloader.requestReload();
  EXPECT_EQ(lastDelay(), 250ms);
  advance(249ms);
  EXPECT_EQ(reloads, 0);
  advance(1ms);
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(reloader.isScheduled());
}

TEST_F(ReloaderTest, ABurstIsOneCheck) {
  testing::internal::CaptureStderr();
  stored = {makeSession(Provider::claude, "a", AgentSession::State::running, now())};
  for (int i = 0; i < 5; ++i) {
    reloader.requestReload();
    advance(40ms);
  }
  // Five requests 40 ms apart end at 200 ms, inside the first 250 ms delay, so the scheduler is
  // asked once.
  EXPECT_EQ(scheduler.requests().size(), 1u);
  advance(1s);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_NE(log.find("Reloading sessions widget: 5 signals, 1 visible sessions"), std::string::npos) << log;
  EXPECT_EQ(reloader.requestCount(), 0);
}

TEST_F(ReloaderTest, ReloadsAreSpacedFromTheLastRealReload) {
  requestAndRun();  // reload at t0
  ASSERT_EQ(reloads, 1);
  // Reloads are kept 10 s apart with 250 ms as the shortest delay: 2 s after a reload leaves 8 s,
  // while 9.9 s leaves only 100 ms and is raised to 250 ms.
  struct Case {
    std::chrono::nanoseconds sinceReload, delay;
  } cases[] = {{2s, 8s}, {9900ms, 250ms}, {60s, 250ms}};
  for (const auto& c : cases) {
    ManualScheduler fresh{std::make_shared<ManualClock>()};
    int count = 0;
    SessionsWidgetReloader r{SessionsWidgetReloader::Dependencies{
        .load = [&] { return std::vector<AgentSession>{makeSession(Provider::claude, std::to_string(count), AgentSession::State::running, fresh.clock().now())}; },
        .reload = [&] { ++count; },
        .scheduler = &fresh}};
    r.requestReload();
    fresh.runNext();
    settle(r);
    fresh.advance(c.sinceReload);
    r.requestReload();
    EXPECT_EQ(fresh.requests().back().delay, c.delay);
  }
  // An unchanged check does not move the spacing's start.
  advance(3s);
  reloader.requestReload();
  EXPECT_EQ(lastDelay(), 7s);
  scheduler.runNext();
  settle(reloader);
  EXPECT_EQ(reloads, 1);
  // Now 11 s after the reload, the spacing is over. Had the unchanged check at 10 s restarted it,
  // the delay would be 9 s.
  advance(1s);
  reloader.requestReload();
  EXPECT_EQ(lastDelay(), 250ms);
}

TEST_F(ReloaderTest, ARequestDuringALoadIsSpacedFromItsOutcome) {
  reloader.requestReload();
  scheduler.runNext();
  ASSERT_TRUE(reloader.isLoading());
  reloader.requestReload();
  // The delay depends on whether the running load ends in a reload, so the request is only
  // remembered until then. It does reload, at the same virtual instant, which gives the full 10 s.
  EXPECT_FALSE(reloader.isScheduled());
  settle(reloader);
  EXPECT_EQ(reloads, 1);
  ASSERT_TRUE(reloader.isScheduled());
  EXPECT_EQ(lastDelay(), 10s);
}

TEST_F(ReloaderTest, ComparesTheSortedVisibleList) {
  auto a = makeSession(Provider::claude, "a", AgentSession::State::running, now());
  auto b = makeSession(Provider::codex, "b", AgentSession::State::done, now());
  stored = {a, b};
  requestAndRun();
  stored = {b, a};
  advance(20s);
  requestAndRun();
  EXPECT_EQ(reloads, 1);

  stored[1].updatedAt += 1s;  // any field of a visible session
  advance(20s);
  requestAndRun();
  EXPECT_EQ(reloads, 2);

  // At 25 h this session is outside the visible window, so neither adding nor editing it changes
  // the compared list.
  auto old = makeSession(Provider::claude, "old", AgentSession::State::done, now() - 25h);
  stored.push_back(old);
  advance(20s);
  requestAndRun();
  EXPECT_EQ(reloads, 2);
  stored.back().title = "changed outside the window";
  advance(20s);
  requestAndRun();
  EXPECT_EQ(reloads, 2);
}

TEST_F(ReloaderTest, AnAgingSessionLeavesTheList) {
  stored = {makeSession(Provider::claude, "a", AgentSession::State::waiting, now())};
  requestAndRun();
  // With the 250 ms delay of each check, the session is 10,799.5 s old at the second check and
  // 10,800.75 s at the third, on either side of three hours.
  clock->advance(10'799s);
  requestAndRun();
  EXPECT_EQ(reloads, 1);
  clock->advance(1s);
  requestAndRun();
  EXPECT_EQ(reloads, 2);
  EXPECT_TRUE(SessionsWidgetReloader::visibleSessions(stored, now()).empty());
}

TEST_F(ReloaderTest, CancelDropsTheScheduledCheck) {
  reloader.requestReload();
  reloader.requestReload();
  reloader.cancel();
  EXPECT_EQ(reloader.requestCount(), 0);
  EXPECT_FALSE(reloader.isScheduled());
  advance(1min);
  EXPECT_EQ(loads, 0);
  reloader.requestReload();
  EXPECT_TRUE(reloader.isScheduled());
  advance(250ms);
  EXPECT_EQ(reloads, 1);
}

TEST(SessionsWidgetReloaderDefaults, CodexSessionsThatAreNotMainChatsNeverCount) {
  test::TempHome home;
  auto now = std::chrono::system_clock::now();
  SessionStore::apply(SessionTransition::upsert(makeSession(Provider::codex, "main", AgentSession::State::running, now)),
                      Provider::codex, "main");
  SessionStore::apply(SessionTransition::upsert(makeSession(Provider::codex, "sub", AgentSession::State::running, now)),
                      Provider::codex, "sub");
  SessionStore::apply(SessionTransition::upsert(makeSession(Provider::claude, "c", AgentSession::State::done, now)),
                      Provider::claude, "c");
  // Only "main" is listed as a main chat, so "sub" drops out although it is stored. The Claude
  // session needs no entry.
  CodexMainChatsStore::save(CodexMainChats{{"main"}});
  auto loaded = SessionsWidgetReloader::visibleSessions(SessionsWidgetReloader::defaultLoad(), now);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].id(), "claude-c.json");
  EXPECT_EQ(loaded[1].id(), "codex-main.json");
}
