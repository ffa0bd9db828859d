/*
 * Checks the rules that turn a hook event and the session's previous record into a transition:
 * remove the record, ignore the event, or upsert a new record. The time and the previous record
 * are passed in, so no files or clock are involved. Further tests cover the project name taken
 * from the working directory and the decoding of the event's JSON.
 */
#include "Core/Sessions/SessionTracker.h"

#include <gtest/gtest.h>

using namespace vesk;
using State = AgentSession::State;
using Kind = SessionTransition::Kind;

namespace {

// Two distinct dates, so a result shows whether a date was set anew or carried over from the
// record.
const Dates::Date kNow = Dates::fromSecondsSince1970(5000);
const Dates::Date kEarlier = Dates::fromSecondsSince1970(1000);

AgentSession existing(State state) {
  return {Provider::claude, "s1", "old-proj", "Old title", state, kEarlier, kEarlier};
}

// The default folder ends in "proj" while existing() has "old-proj", so the table test can see
// that the event's folder replaces the recorded project.
HookEvent event(std::string name, std::optional<std::string> cwd = "/work/proj") {
  return {"s1", std::move(cwd), std::move(name), std::nullopt};
}

}  // namespace

TEST(SessionTracker, TransitionTable) {
  const std::optional<State> none;
  // A new turn starts when there is no record yet or when a prompt follows a finished one. Event
  // names are matched with their case, so "stop" is ignored where "Stop" finishes the session.
  const struct {
    const char* name;
    std::optional<State> before;
    Kind kind;
    std::optional<State> after;
    bool newTurn;
  } cases[] = {
      {"SessionStart", State::done, Kind::remove, {}, false},
      {"SessionStart", none, Kind::ignore, {}, false},
      {"SessionStart", State::running, Kind::ignore, {}, false},
      {"UserPromptSubmit", none, Kind::upsert, State::running, true},
      {"UserPromptSubmit", State::done, Kind::upsert, State::running, true},
      {"PostToolUse", State::waiting, Kind::upsert, State::running, false},
      {"PostToolUse", State::running, Kind::ignore, {}, false},
      {"PostToolUse", none, Kind::ignore, {}, false},
      {"Notification", State::done, Kind::ignore, {}, false},
      {"Notification", State::running, Kind::upsert, State::waiting, false},
      {"PermissionRequest", none, Kind::upsert, State::waiting, true},
      {"Stop", none, Kind::upsert, State::done, true},
      {"Stop", State::running, Kind::upsert, State::done, false},
      {"SessionEnd", State::running, Kind::remove, {}, false},
      {"Interrupt", none, Kind::remove, {}, false},
      {"PreToolUse", State::waiting, Kind::ignore, {}, false},
      {"stop", State::running, Kind::ignore, {}, false},
  };
  for (const auto& c : cases) {
    std::optional<AgentSession> before = c.before ? std::optional(existing(*c.before)) : std::nullopt;
    auto result = SessionTracker::transition(event(c.name), Provider::claude, before, kNow);
    SCOPED_TRACE(std::string(c.name) + (c.before ? std::string(" from ") + std::string(rawValue(*c.before)) : " fresh"));
    ASSERT_EQ(result.kind, c.kind);
    // The checks below concern the new record, which is only expected from an upsert.
    if (c.kind != Kind::upsert) continue;
    ASSERT_TRUE(result.session);
    EXPECT_EQ(result.session->state, *c.after);
    EXPECT_EQ(result.session->updatedAt, kNow);
    // For example, Stop on a running session keeps the turn's start at kEarlier, while Stop
    // without a record sets it to kNow.
    EXPECT_EQ(result.session->turnStartedAt, c.newTurn ? kNow : kEarlier);
    EXPECT_EQ(result.session->project, "proj");
    EXPECT_EQ(result.session->title, before ? std::optional<std::string>("Old title") : std::nullopt);
  }
}

TEST(SessionTracker, ProjectName) {
  const AgentSession record = existing(State::running);
  // The last part of the folder is used, without trailing slashes, though "/" alone stays as it
  // is. An empty folder counts as missing: the recorded project is used then, or a dash if there
  // is no record.
  const struct {
    std::optional<std::string> cwd;
    const AgentSession* existing;
    std::string expected;
  } cases[] = {
      {"/x/proj", nullptr, "proj"},  {"/x/proj/", nullptr, "proj"}, {"/x/proj//", nullptr, "proj"},
      {"/", nullptr, "/"},           {"rel", nullptr, "rel"},       {std::nullopt, nullptr, "—"},
      {std::nullopt, &record, "old-proj"}, {"", &record, "old-proj"}, {"/x/new", &record, "new"},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionTracker::projectName(c.cwd, c.existing), c.expected) << c.cwd.value_or("(none)");
}

TEST(HookEvent, Decoding) {
  // The unknown member is ignored and the null path reads as absent.
  auto full = HookEvent::decode(R"({"session_id":"a","hook_event_name":"Stop","cwd":"/p","transcript_path":null,"x":1})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->sessionID, "a");
  EXPECT_EQ(full->name, "Stop");
  EXPECT_EQ(full->cwd, "/p");
  EXPECT_FALSE(full->transcriptPath);
  // A wrong type spoils the whole event even for cwd, which may otherwise be missing. Broken JSON
  // and bytes that are not UTF-8 also give an empty result, not an exception.
  for (const char* bad : {"", "null", "[]", "{\"session_id\":\"a\"}", R"({"session_id":1,"hook_event_name":"Stop"})",
                          R"({"session_id":"a","hook_event_name":"Stop","cwd":5})", "{\"session_id\":\"a\",", "\xff\xfe"}) {
    EXPECT_FALSE(HookEvent::decode(bad)) << bad;
  }
}
