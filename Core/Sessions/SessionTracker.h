#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Sessions/AgentSession.h"
#include "Core/Sessions/SessionTransition.h"

namespace vesk {

// One agent hook event as vesk-hook receives it on standard input.
struct HookEvent {
  std::string sessionID;                      // "session_id"
  std::optional<std::string> cwd;             // "cwd"
  std::string name;                           // "hook_event_name"
  std::optional<std::string> transcriptPath;  // "transcript_path"

  // None for anything but a JSON object with string "session_id" and "hook_event_name" (and
  // "cwd" / "transcript_path" strings or null when present).
  static std::optional<HookEvent> decode(std::string_view bytes);
};

namespace SessionTracker {

// The hook events each agent's configuration subscribes, in the order they are written.
inline constexpr std::array<std::string_view, 6> kClaudeEvents{"SessionStart", "UserPromptSubmit", "PostToolUse",
                                                               "Notification", "Stop",             "SessionEnd"};
inline constexpr std::array<std::string_view, 5> kCodexEvents{"UserPromptSubmit", "PostToolUse", "PermissionRequest",
                                                              "Stop", "SessionEnd"};

// The project shown for a session: the last component of `cwd` ("proj" for "/x/proj/", "/"
// for the root), else the existing record's project, else "—".
std::string projectName(const std::optional<std::string>& cwd, const AgentSession* existing);

// What the event does to the session's record (the states a session goes through:
// running after a prompt, waiting while the agent asks, done after a stop, gone at the end).
SessionTransition transition(const HookEvent& event, Provider provider, const std::optional<AgentSession>& existing,
                             Dates::Date now);

// Display order: waiting, then running, then finished sessions, each group newest first (ties
// by record name, so the order never depends on the folder's listing).
std::vector<AgentSession> sorted(std::vector<AgentSession> sessions);

}  // namespace SessionTracker

}  // namespace vesk
