#pragma once
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Usage/Provider.h"
#include "Platform/Dates.h"

namespace vesk {

// One Claude Code or Codex session as vesk-hook records it in the Sessions folder.
struct AgentSession {
  enum class State { running, waiting, done };

  Provider provider = Provider::claude;
  std::string sessionID;   // passes SessionStore::isValidSessionID when the system wrote it
  std::string project;     // last component of the agent's working folder, or "—"
  std::optional<std::string> title;  // one line, at most 80 characters
  State state = State::running;
  Dates::Date updatedAt;      // last event that changed the record; pruning ages it from here
  Dates::Date turnStartedAt;  // when the user submitted the current prompt

  // "<provider>-<session id>.json": the identity in lists and the file name.
  std::string id() const;
  bool isActive() const { return state != State::done; }

  bool operator==(const AgentSession&) const = default;
};

std::string_view rawValue(AgentSession::State state);
std::optional<AgentSession::State> sessionStateFromRaw(std::string_view raw);

// The session file's JSON object. Decoding throws (nlohmann::json::exception or
// JsonFields::DecodeError) on a missing required key, a wrong type or an unknown provider or state.
void to_json(nlohmann::json& json, const AgentSession& session);
void from_json(const nlohmann::json& json, AgentSession& session);

}  // namespace vesk

template <>
struct std::hash<vesk::AgentSession> {
  std::size_t operator()(const vesk::AgentSession& session) const noexcept;
};
