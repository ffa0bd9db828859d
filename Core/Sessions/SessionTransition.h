#pragma once
#include <optional>
#include <utility>

#include "Core/Sessions/AgentSession.h"

namespace vesk {

// What one hook event does to the stored record of its session.
struct SessionTransition {
  enum class Kind { upsert, remove, ignore };

  Kind kind = Kind::ignore;
  std::optional<AgentSession> session;  // the record to write; present exactly for upsert

  static SessionTransition upsert(AgentSession record) { return {Kind::upsert, std::move(record)}; }
  static SessionTransition remove() { return {Kind::remove, std::nullopt}; }
  static SessionTransition ignore() { return {Kind::ignore, std::nullopt}; }

  bool operator==(const SessionTransition&) const = default;
};

}  // namespace vesk
