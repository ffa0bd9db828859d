#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Pure edits of an agent's hook configuration ({"hooks": {event: [group {"hooks": [entry]}]}}).
// Members, events, groups and entries that are not ours pass through unchanged.
namespace vesk::HookConfig {

// The tool's names, current first (then its earlier name); an entry is ours when its command contains "/<name>'", which
// every command built from the quoted tool path does wherever the application lies.
inline constexpr std::array<std::string_view, 2> kHelperNames{"vesk-hook", "parvix-hook"};

// The path in single quotes, each single quote inside written as '\'' (safe for every POSIX shell).
std::string shellQuoted(std::string_view path);
bool isOwnCommand(std::string_view command);

bool isInstalled(const nlohmann::json& document);
nlohmann::json removing(nlohmann::json document);
// Removes every earlier entry of ours, then appends one group per event, in order.
nlohmann::json installing(nlohmann::json document, std::string_view command, std::span<const std::string_view> events,
                          const std::optional<std::string>& statusMessage);

}  // namespace vesk::HookConfig
