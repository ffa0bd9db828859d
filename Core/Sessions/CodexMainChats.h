#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Sessions/AgentSession.h"

namespace vesk {

// What a Codex app-server `thread/read` reply says about one thread.
struct CodexThreadSummary {
  std::string id;
  std::optional<std::string> parentThreadId;
  bool ephemeral = false;
  bool sourceIsInteractive = false;  // "source" is "cli", "vscode" or "appServer"
};

// A `thread/read` reply that is not a JSON-RPC response of the expected shape.
struct CodexReplyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The Codex threads known to be the user's main chats (not sub-agents, ephemeral or
// non-interactive threads). Stored in CodexMainChats.json; every reader of the session list
// drops the Codex sessions that are not in it.
struct CodexMainChats {
  std::set<std::string> threadIDs;

  bool operator==(const CodexMainChats&) const = default;

  // Applies one `thread/read` reply about `sessionID`. True when the reply settled the question
  // (a summary of that thread, or the error "thread not loaded: <sessionID>"). Throws
  // CodexReplyError, changing nothing, when the reply has the wrong shape.
  bool apply(std::string_view reply, std::string_view sessionID);
  // Applies a batch, paired by index; returns the ids whose reply was handled. Lists of
  // different lengths apply nothing; a malformed reply just leaves its id unhandled.
  std::set<std::string> apply(const std::vector<std::string>& replies, const std::vector<std::string>& sessionIDs);

  // The sessions without the Codex ones that are not main chats, order kept.
  std::vector<AgentSession> filtering(std::vector<AgentSession> sessions) const;
};

// CodexMainChats.json beside the Sessions folder; written only by the app, read by the app and
// vesk-widgets.
namespace CodexMainChatsStore {

// None when the shared container is unavailable.
std::optional<std::filesystem::path> url();
// Writes the file atomically ({"threadIDs":[…]}, compact). Throws std::system_error or
// std::filesystem::filesystem_error; the previous file then stays as it was.
void save(const CodexMainChats& chats);
// The stored set; empty when the file is missing, unreadable or damaged.
CodexMainChats load();

}  // namespace CodexMainChatsStore
}  // namespace vesk
