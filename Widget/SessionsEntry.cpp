/*
 * Builds a fixed sample entry from the given provider and time alone, without reading stored
 * sessions.
 */
#include "Widget/SessionsEntry.h"

#include <chrono>
#include <optional>
#include <string>

namespace vesk {

SessionsEntry SessionsEntry::preview(Provider provider, Dates::Date now) {
  // One instant fills both time fields, so a sample's running or finished time equals
  // `secondsAgo`.
  auto session = [&](const char* id, const char* project, std::optional<std::string> title, AgentSession::State state,
                     int secondsAgo) {
    const auto at = now - std::chrono::seconds(secondsAgo);
    return AgentSession{provider, id, project, std::move(title), state, at, at};
  };
  SessionsEntry entry;
  entry.date = now;
  entry.provider = provider;
  // Covers each state once, and a row with a title as well as rows without: 360 seconds is 6
  // minutes of running, 840 is finished 14 minutes ago.
  entry.sessions = {session("1", "vesk", "Fix the flaky login test", AgentSession::State::waiting, 120),
                    session("2", "website", std::nullopt, AgentSession::State::running, 360),
                    session("3", "notes", std::nullopt, AgentSession::State::done, 840)};
  entry.isTracking = true;
  entry.needsApproval = false;
  entry.isInstalled = true;
  entry.pageOffset = 0;
  return entry;
}

}  // namespace vesk
