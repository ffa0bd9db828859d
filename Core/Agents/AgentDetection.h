#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Usage/Provider.h"

// Where Claude Code and Codex live on this machine and whether they are installed. The path
// lists are pure; only isInstalled and the executable look-ups touch the file system.
//
// Linux has no application bundles, so the agents are found by their home folders and their
// command-line tools: ~/.local/bin, the system's command folders, then the folders of the
// search path (npm and nvm installs land there).
namespace vesk::AgentDetection {

inline constexpr std::array<std::string_view, 2> kBinaryDirectories{"/usr/local/bin", "/usr/bin"};

// The absolute folders of a $PATH value, in order, without repeats (relative entries would depend
// on the working folder and are never used).
std::vector<std::string> searchFolders(std::string_view searchPath);

// home/.local/bin, the binary directories, then the search folders not yet listed.
std::vector<std::string> commandFolders(const std::filesystem::path& home, std::string_view searchPath);

std::vector<std::string> codexExecutableCandidates(const std::filesystem::path& home, std::string_view searchPath);
std::vector<std::string> codexExecutableCandidates(const std::filesystem::path& home);

// The agent's home folder first (~/.claude, ~/.codex), then its executables.
std::vector<std::string> candidatePaths(Provider provider, const std::filesystem::path& home, std::string_view searchPath);
std::vector<std::string> candidatePaths(Provider provider, const std::filesystem::path& home);

// Whether anything exists at one of the candidate paths (a link counts when its target exists).
bool isInstalled(Provider provider, const std::filesystem::path& home, std::string_view searchPath);
bool isInstalled(Provider provider, const std::filesystem::path& home);

// The first of `paths` that is an executable regular file.
std::optional<std::string> firstExecutable(const std::vector<std::string>& paths);

std::optional<std::string> claudeCLIExecutable(const std::filesystem::path& home, std::string_view searchPath);
std::optional<std::string> claudeCLIExecutable(const std::filesystem::path& home);
std::optional<std::string> codexExecutable(const std::filesystem::path& home);

}  // namespace vesk::AgentDetection
