/*
 * Builds ordered lists of places where an agent may sit, then probes them on disk in that order.
 * The search path is split into folders, merged behind the fixed ones and joined with a tool's
 * name; the resulting paths go either to an existence test or to a test for an executable file.
 * The overloads without a search path read Paths::searchPath() at the call and forward to the
 * longer forms. No result is cached here, so each call looks again.
 */
#include "Core/Agents/AgentDetection.h"

#include <algorithm>

#include "Platform/Paths.h"

namespace vesk::AgentDetection {

namespace {

std::vector<std::string> executablesIn(const std::vector<std::string>& folders, std::string_view name) {
  std::vector<std::string> paths;
  paths.reserve(folders.size());
  for (const auto& folder : folders) paths.push_back(folder + "/" + std::string(name));
  return paths;
}

}  // namespace

std::vector<std::string> searchFolders(std::string_view searchPath) {
  std::vector<std::string> folders;
  while (!searchPath.empty()) {
    const auto colon = searchPath.find(':');
    std::string folder(searchPath.substr(0, colon));
    // With no colon left, the whole remainder has just been taken as the last entry, and the empty
    // view ends the loop.
    searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are gone by now, so "/usr/bin/:bin::/usr/bin" yields only "/usr/bin": "bin"
    // is relative, the third entry is empty and the last is a repeat. A lone "/" keeps its slash
    // and stays a valid folder.
    if (folder.empty() || folder.front() != '/') continue;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<std::string> commandFolders(const std::filesystem::path& home, std::string_view searchPath) {
  std::vector<std::string> folders{(home / ".local/bin").string()};
  folders.insert(folders.end(), kBinaryDirectories.begin(), kBinaryDirectories.end());
  for (auto& folder : searchFolders(searchPath)) {
    // The comparison is by text. A fixed folder that the search path also names keeps its early
    // place, so the search path cannot change the order of the first three.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<std::string> codexExecutableCandidates(const std::filesystem::path& home, std::string_view searchPath) {
  return executablesIn(commandFolders(home, searchPath), "codex");
}

std::vector<std::string> codexExecutableCandidates(const std::filesystem::path& home) {
  return codexExecutableCandidates(home, Paths::searchPath());
}

std::vector<std::string> candidatePaths(Provider provider, const std::filesystem::path& home, std::string_view searchPath) {
  const bool claude = provider == Provider::claude;
  std::vector<std::string> paths{(home / (claude ? ".claude" : ".codex")).string()};
  auto executables = claude ? executablesIn(commandFolders(home, searchPath), "claude")
                            : codexExecutableCandidates(home, searchPath);
  paths.insert(paths.end(), executables.begin(), executables.end());
  return paths;
}

std::vector<std::string> candidatePaths(Provider provider, const std::filesystem::path& home) {
  return candidatePaths(provider, home, Paths::searchPath());
}

bool isInstalled(Provider provider, const std::filesystem::path& home, std::string_view searchPath) {
  const auto paths = candidatePaths(provider, home, searchPath);
  // The agent's home folder alone is enough for a yes, so a true result does not promise that an
  // executable can be found.
  return std::any_of(paths.begin(), paths.end(), [](const std::string& path) { return Paths::exists(path); });
}

bool isInstalled(Provider provider, const std::filesystem::path& home) {
  return isInstalled(provider, home, Paths::searchPath());
}

std::optional<std::string> firstExecutable(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // The first hit wins, so the order built by commandFolders decides which of several installed
    // copies is used.
    if (Paths::isExecutableFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> claudeCLIExecutable(const std::filesystem::path& home, std::string_view searchPath) {
  return firstExecutable(executablesIn(commandFolders(home, searchPath), "claude"));
}

std::optional<std::string> claudeCLIExecutable(const std::filesystem::path& home) {
  return claudeCLIExecutable(home, Paths::searchPath());
}

std::optional<std::string> codexExecutable(const std::filesystem::path& home) {
  return firstExecutable(codexExecutableCandidates(home));
}

}  // namespace vesk::AgentDetection
