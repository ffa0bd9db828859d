/*
 * Converts agent session records to and from JSON, names their states and hashes them. One table
 * of state names serves both directions, so a state written by to_json can be read back by
 * from_json. Decoding reports bad input by throwing.
 */
#include "Core/Sessions/AgentSession.h"

#include <array>
#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"

namespace vesk {
namespace {

// The order must follow AgentSession::State, because a state's number is its index here; swapping
// two names would change the meaning of stored files.
constexpr std::array<std::string_view, 3> kStateNames{"running", "waiting", "done"};

}  // namespace

// With the provider in front, equal session IDs from two providers still give different names.
std::string AgentSession::id() const { return std::string(rawValue(provider)) + "-" + sessionID + ".json"; }

std::string_view rawValue(AgentSession::State state) { return kStateNames[static_cast<std::size_t>(state)]; }

std::optional<AgentSession::State> sessionStateFromRaw(std::string_view raw) {
  for (std::size_t index = 0; index < kStateNames.size(); ++index) {
    if (kStateNames[index] == raw) return static_cast<AgentSession::State>(index);
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, const AgentSession& session) {
  json = nlohmann::json{
      {"provider", rawValue(session.provider)},
      {"sessionID", session.sessionID},
      {"project", session.project},
      {"state", rawValue(session.state)},
      {"updatedAt", Dates::secondsSince1970(session.updatedAt)},
      {"turnStartedAt", Dates::secondsSince1970(session.turnStartedAt)},
  };
  // An absent title leaves the key out instead of writing null.
  if (session.title) json["title"] = *session.title;
}

void from_json(const nlohmann::json& json, AgentSession& session) {
  JsonFields::object(json, "session");
  // Provider and state are checked before the session is touched, but a bad field further down can
  // still throw after some members are set.
  auto provider = providerFromRaw(JsonFields::string(json, "provider"));
  if (!provider) throw JsonFields::DecodeError("\"provider\" is not an agent");
  auto state = sessionStateFromRaw(JsonFields::string(json, "state"));
  if (!state) throw JsonFields::DecodeError("\"state\" is not a session state");
  session.provider = *provider;
  session.sessionID = JsonFields::string(json, "sessionID");
  session.project = JsonFields::string(json, "project");
  session.title = JsonFields::optionalString(json, "title");
  session.state = *state;
  session.updatedAt = Dates::fromSecondsSince1970(JsonFields::number(json, "updatedAt"));
  session.turnStartedAt = Dates::fromSecondsSince1970(JsonFields::number(json, "turnStartedAt"));
}

}  // namespace vesk

std::size_t std::hash<vesk::AgentSession>::operator()(const vesk::AgentSession& session) const noexcept {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(static_cast<std::size_t>(session.provider));
  mix(std::hash<std::string>{}(session.sessionID));
  mix(std::hash<std::string>{}(session.project));
  // A missing title mixes in 0, so the later fields still go through the same number of steps.
  mix(session.title ? std::hash<std::string>{}(*session.title) : 0);
  mix(static_cast<std::size_t>(session.state));
  mix(std::hash<long long>{}(session.updatedAt.time_since_epoch().count()));
  mix(std::hash<long long>{}(session.turnStartedAt.time_since_epoch().count()));
  return seed;
}
