#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The Claude desktop app keeps one "local_*.json" metadata file per session that continues a
// Claude Code session; its own session id is what a claude:// link needs.
namespace vesk::ClaudeDesktopSessions {

// "local_" followed by 1 to 64 ASCII letters, digits or "-".
bool isValidDesktopID(std::string_view id);

// The desktop app's session folder (its application-support folder). On Linux the desktop app
// does not exist, so the folder is normally missing and lookups find nothing.
std::filesystem::path defaultRoot();

// The desktop session id whose metadata below `root` names `cliSessionID`, in walk order. Hidden
// files and folders are skipped, symbolic links are never followed, unreadable or undecodable
// files are passed over; none when nothing matches or the root cannot be walked.
std::optional<std::string> desktopID(std::string_view cliSessionID, const std::filesystem::path& root);

}  // namespace vesk::ClaudeDesktopSessions
