#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The status-line entry our own one replaced, kept in the shared container so that vesk-hook
// can run it too and the user's own status line keeps showing. Written only by the app.
namespace vesk::StatusLineChain {

inline constexpr const char* kFileName = "claude-statusline-previous.json";

// <shared container>/claude-statusline-previous.json. Reading it never creates the container.
std::optional<std::filesystem::path> fileURL();

// With an entry: writes it compactly, keys sorted, "/" escaped, atomically (throws
// std::system_error). Without: deletes the file, ignoring every failure.
void save(const std::optional<nlohmann::json>& entry);

// The kept entry; none when the file is missing, unreadable or not a JSON object.
std::optional<nlohmann::json> load();

// The kept entry's command when its "type" is "command" and the command is not blank.
std::optional<std::string> previousCommand();
std::optional<std::string> commandOf(const nlohmann::json& entry);

}  // namespace vesk::StatusLineChain
