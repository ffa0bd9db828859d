#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// Pure edits of the "statusLine" member of Claude Code's settings; every other member passes
// through. Values of unexpected JSON types count as missing.
namespace vesk::StatusLineConfig {

// Whether the value is our own entry: an object whose "command" contains "/vesk-hook' statusline".
bool isVesk(const nlohmann::json* statusLine);

struct Installed {
  nlohmann::json settings;
  std::optional<nlohmann::json> previous;  // a foreign entry we replaced, kept for chaining
};
// Makes `command` the status line. A foreign entry keeps its other members and is handed back
// as `previous`; our own entry is replaced by a fresh one.
Installed installing(nlohmann::json settings, std::string_view command);

// Puts `previous` back (or removes the member) when the status line is ours; otherwise unchanged.
nlohmann::json removing(nlohmann::json settings, const std::optional<nlohmann::json>& previous);

}  // namespace vesk::StatusLineConfig
