/*
 * Turns a hook event's JSON into a change to its session's record, and orders sessions for
 * display. HookEvent::decode yields the event, and transition weighs it against the existing
 * record and returns the change for the caller to carry out. The caller supplies both the record
 * and the time, so the outcome depends on the arguments alone.
 */
#include "Core/Sessions/SessionTracker.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"

namespace vesk {

std::optional<HookEvent> HookEvent::decode(std::string_view bytes) {
  auto parsed = JsonParse::parse(bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& json = *parsed;
  try {
    return HookEvent{
        JsonFields::string(json, "session_id"),
        JsonFields::optionalString(json, "cwd"),
        JsonFields::string(json, "hook_event_name"),
        JsonFields::optionalString(json, "transcript_path"),
    };
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace SessionTracker {

std::string projectName(const std::optional<std::string>& cwd, const AgentSession* existing) {
  if (cwd && !cwd->empty()) {
    std::string_view path = *cwd;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // The root keeps its slash because the loop above stops at one character; cutting after that
    // slash would leave an empty name.
    std::string_view last = (slash == std::string_view::npos || path == "/") ? path : path.substr(slash + 1);
    if (!last.empty()) return std::string(last);
  }
  if (existing) return existing->project;
  return "—";
}

SessionTransition transition(const HookEvent& event, Provider provider, const std::optional<AgentSession>& existing,
                             Dates::Date now) {
  using State = AgentSession::State;
  // Builds the whole replacement record, carrying the title over because the event has none. A
  // prompt at 10:00 followed by Stop at 10:05 keeps 10:00 as the turn's start; without an existing
  // record the turn starts now.
  const auto upsert = [&](State state, bool newTurn) {
    AgentSession record{
        provider,
        event.sessionID,
        projectName(event.cwd, existing ? &*existing : nullptr),
        existing ? existing->title : std::nullopt,
        state,
        now,
        (newTurn || !existing) ? now : existing->turnStartedAt,
    };
    return SessionTransition::upsert(std::move(record));
  };
  const std::string& name = event.name;
  const auto is = [&](State state) { return existing && existing->state == state; };

  // Only a finished record is cleared here; a running or waiting one stays untouched.
  if (name == "SessionStart") return is(State::done) ? SessionTransition::remove() : SessionTransition::ignore();
  if (name == "UserPromptSubmit") return upsert(State::running, true);
  // Leaves a running session's record, timestamp included, as it is; only a waiting one goes back
  // to running.
  if (name == "PostToolUse") return is(State::waiting) ? upsert(State::running, false) : SessionTransition::ignore();
  if (name == "Notification" || name == "PermissionRequest") {
    // A late notification must not reopen a finished session, but with no record at all it creates
    // a waiting one.
    return is(State::done) ? SessionTransition::ignore() : upsert(State::waiting, false);
  }
  if (name == "Stop") return upsert(State::done, false);
  if (name == "Interrupt" || name == "SessionEnd") return SessionTransition::remove();
  return SessionTransition::ignore();
}

namespace {
int rank(AgentSession::State state) {
  switch (state) {
    case AgentSession::State::waiting: return 0;
    case AgentSession::State::running: return 1;
    case AgentSession::State::done: return 2;
  }
  // Reached only by a value outside the enumerators, which then sorts with the finished sessions.
  return 2;
}
}  // namespace

std::vector<AgentSession> sorted(std::vector<AgentSession> sessions) {
  std::sort(sessions.begin(), sessions.end(), [](const AgentSession& a, const AgentSession& b) {
    if (rank(a.state) != rank(b.state)) return rank(a.state) < rank(b.state);
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return a.id() < b.id();
  });
  return sessions;
}

}  // namespace SessionTracker

}  // namespace vesk
