/*
 * Checks which sessions are still shown at a given moment, when the next timeline entry is due and
 * whether that entry would look any different, and finally the order in which the tracker sorts
 * sessions. All dates are offsets from the fixed kNow, made by ago() and in(), so they can be
 * compared exactly.
 */
#include "Core/Sessions/SessionTimelineSchedule.h"

#include <gtest/gtest.h>

#include "Core/Sessions/SessionTracker.h"

using namespace vesk;

namespace {

const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);

// Converts fractional seconds to the clock's own ticks. A negative number gives a later date,
// which is how in() works.
Dates::Date ago(double seconds) {
  return kNow - std::chrono::duration_cast<Dates::Date::duration>(std::chrono::duration<double>(seconds));
}
Dates::Date in(double seconds) { return ago(-seconds); }

AgentSession session(std::string id, AgentSession::State state, double secondsAgo) {
  return {Provider::claude, std::move(id), "proj", std::nullopt, state, ago(secondsAgo), ago(secondsAgo)};
}

// Keeps the order it is given, because the sorting test depends on it.
std::vector<std::string> ids(const std::vector<AgentSession>& sessions) {
  std::vector<std::string> result;
  for (const auto& s : sessions) result.push_back(s.sessionID);
  return result;
}

}  // namespace

TEST(SessionTimelineSchedule, VisibilityWindowsEndExactlyAtTheirLength) {
  // A session whose age equals its window is already out: 86'400 seconds for done, 10'800 for
  // running and waiting. One dated 30 seconds ahead still counts as visible.
  const std::vector<AgentSession> sessions = {
      session("done-young", AgentSession::State::done, 86'399), session("done-old", AgentSession::State::done, 86'400),
      session("run-young", AgentSession::State::running, 10'799),
      session("run-old", AgentSession::State::running, 10'800),
      session("wait-old", AgentSession::State::waiting, 10'800),
      session("future", AgentSession::State::running, -30)};
  EXPECT_EQ(ids(SessionTimelineSchedule::visible(sessions, kNow)),
            (std::vector<std::string>{"done-young", "run-young", "future"}));
}

TEST(SessionTimelineSchedule, NextEntryDate) {
  using S = AgentSession::State;
  // The earliest coming change sets the date, but no sooner than a minute from now, and fifteen
  // minutes is used when nothing ends before. A page choice lasts 300 seconds, so one made 100
  // seconds ago lapses in 200.
  const struct {
    const char* name;
    std::vector<AgentSession> sessions;
    std::optional<SessionPaging::State> paging;
    Dates::Date next;
  } cases[] = {
      {"nothing: fifteen minutes", {}, std::nullopt, in(900)},
      {"a window ending soon is raised to a minute", {session("a", S::done, 86'400 - 30)}, std::nullopt, in(60)},
      {"a window ending in ten minutes", {session("a", S::running, 10'800 - 600)}, std::nullopt, in(600)},
      {"ended windows are ignored", {session("a", S::done, 90'000)}, std::nullopt, in(900)},
      {"an active page choice lapses", {}, SessionPaging::State{8, ago(100)}, in(200)},
      {"offset 0 does not shorten", {}, SessionPaging::State{0, ago(100)}, in(900)},
      {"a lapsed choice does not shorten", {}, SessionPaging::State{8, ago(300)}, in(900)},
      {"the earliest wins", {session("a", S::waiting, 10'800 - 150)}, SessionPaging::State{8, ago(100)}, in(150)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SessionTimelineSchedule::nextEntryDate(c.sessions, c.paging, kNow), c.next) << c.name;
}

TEST(SessionTimelineSchedule, FutureEntryOnlyWhenRowsOrPageChange) {
  using S = AgentSession::State;
  // The first session has 30 seconds left, so its row is gone at the entry a minute from now.
  const std::vector<AgentSession> expiring = {session("a", S::done, 86'400 - 30), session("b", S::running, 10)};
  EXPECT_TRUE(SessionTimelineSchedule::needsFutureEntry(expiring, std::nullopt, kNow, in(60)));
  const std::vector<AgentSession> steady = {session("a", S::done, 100), session("b", S::running, 10)};
  EXPECT_FALSE(SessionTimelineSchedule::needsFutureEntry(steady, std::nullopt, kNow, in(900)));
  // At that date the choice is exactly 300 seconds old and lapses, which changes the page. With
  // offset 0 there is nothing to change back.
  EXPECT_TRUE(SessionTimelineSchedule::needsFutureEntry(steady, SessionPaging::State{8, ago(100)}, kNow, in(200)));
  EXPECT_FALSE(SessionTimelineSchedule::needsFutureEntry(steady, SessionPaging::State{0, ago(100)}, kNow, in(200)));
}

TEST(SessionTracker, SortsWaitingThenRunningThenFinishedNewestFirst) {
  using S = AgentSession::State;
  // "done-new" is the latest of all and still comes after every waiting and running session,
  // because dates only count within the same state.
  const std::vector<AgentSession> sessions = {session("done-new", S::done, 5),     session("run", S::running, 50),
                                              session("wait-old", S::waiting, 300), session("done-old", S::done, 500),
                                              session("wait-new", S::waiting, 20)};
  EXPECT_EQ(ids(SessionTracker::sorted(sessions)),
            (std::vector<std::string>{"wait-new", "wait-old", "run", "done-new", "done-old"}));
}
