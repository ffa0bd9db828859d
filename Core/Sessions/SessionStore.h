#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Sessions/AgentSession.h"
#include "Core/Sessions/SessionTransition.h"
#include "Platform/DistributedNotifications.h"

// The Sessions folder of the shared container, shared by vesk (lists, prunes, removes opened
// sessions), vesk-widgets (lists, dismisses) and vesk-hook (writes). No process locks or caches:
// every write replaces a file atomically and the last writer of one session wins.
namespace vesk::SessionStore {

// Posted by vesk-hook after every applied upsert or remove; the store never posts it itself.
inline constexpr const char* kChangedNotification = DistributedNotifications::kSessionsChanged;

// Recent-session windows: an active session counts while younger than 3 hours, a finished one
// while younger than 24 hours.
inline constexpr double kActiveLifetimeSeconds = 10'800;
inline constexpr double kDoneLifetimeSeconds = 86'400;

// <shared container>/Sessions; none when the container cannot be had, and then every operation
// below does nothing.
std::optional<std::filesystem::path> directory();

// 1 to 128 characters, each an ASCII letter, digit, "-", "_" or ".", and neither "." nor "..",
// so an id can never leave the folder or hide a control character.
bool isValidSessionID(std::string_view sessionID);

// The session file's bytes (compact JSON) and their reading; none when undecodable.
std::string encode(const AgentSession& session);
std::optional<AgentSession> decode(std::string_view bytes);

// Whether the session is still recent at `now`.
bool isRecent(const AgentSession& session, Dates::Date now);

// Every decodable "*.json" record, in folder order, of one agent or of both. One agent's listing
// does not read the files named for the other ("claude-…" when Codex's are asked for).
std::vector<AgentSession> loadAll(std::optional<Provider> provider = std::nullopt);

// A decodable record and the name of its file.
struct Record {
  std::string name;
  AgentSession session;
  bool operator==(const Record&) const = default;
};
// Every decodable record of both agents with its file name, in folder order.
std::vector<Record> loadRecords();
// The record of one session; none when the id is invalid or the file is missing or undecodable.
std::optional<AgentSession> load(Provider provider, std::string_view sessionID);

// Carries out one transition on the file of that agent and id. An invalid id does nothing.
// Upsert failures throw std::system_error or std::filesystem::filesystem_error (the earlier file
// stays whole); remove never fails.
void apply(const SessionTransition& transition, Provider provider, std::string_view sessionID);

// Deletes every finished record of `provider`, whatever its age; other records stay.
void removeDone(Provider provider);

// Deletes the records that are no longer recent at `now`, and the writers' temporaries left for
// an hour. With `listed` (the records as read a moment earlier) only the records it gives as no
// longer recent are read again, and each is deleted only when its file still says so.
void prune(Dates::Date now, const std::vector<Record>* listed = nullptr);

}  // namespace vesk::SessionStore
