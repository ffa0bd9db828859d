#pragma once
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Usage/Provider.h"

namespace vesk {

// Writes vesk-hook into the configuration of the installed agents: one command hook per
// subscribed event in ~/.claude/settings.json and ~/.codex/hooks.json, and the Claude Code status
// line. Only its own entries are touched; every write keeps a one-time ".vesk-backup" copy,
// replaces the file atomically and keeps the file's mode. Errors are thrown to the caller, whose
// message is shown to the user.
class HookInstaller {
 public:
  struct Target {
    Provider provider;
    std::filesystem::path configURL;  // as configured; may be a symbolic link
    mode_t defaultPermissions;        // for a file the installer creates
  };

  // A configuration file that is not a JSON object; it is never overwritten.
  struct ConfigFileError : std::runtime_error {
    ConfigFileError(const std::filesystem::path& file, const std::string& problem);
    std::filesystem::path path;
  };

  // `helperPath` is the vesk-hook to run; `home` and `searchPath` decide which agents are installed.
  explicit HookInstaller(std::string helperPath = defaultHelperPath(), std::filesystem::path home = {},
                         std::optional<std::string> searchPath = std::nullopt);

  // The vesk-hook installed beside the running program.
  static std::string defaultHelperPath();

  const std::string& helperPath() const { return helperPath_; }
  const std::vector<Target>& targets() const { return targets_; }
  std::optional<Target> claudeTarget() const;
  std::vector<Target> presentTargets() const;

  std::string hookCommand(const Target& target) const;  // "'<path>' claude"
  std::string statusLineCommand() const;                // "'<path>' statusline"

  void install() const;
  void uninstall() const;
  bool isInstalled() const;

  void installStatusLine() const;
  // Gives Claude Code back the status line it had. The kept entry is deleted only once it is
  // back in place (or no longer needed), so a failed restore can be retried.
  void uninstallStatusLine() const;
  bool isStatusLineCurrent() const;

  // A missing or empty file is an empty object. Symbolic links are followed. Throws
  // ConfigFileError for a file that is not a regular file, too large, or not a JSON object.
  static nlohmann::json readConfig(const std::filesystem::path& file);
  static nlohmann::json installing(nlohmann::json document, const Target& target, std::string_view command);
  // The only writer of the agents' files. A symbolic link at the file (also one whose target is
  // missing) stays: its target is replaced atomically.
  void write(const nlohmann::json& document, const Target& target) const;

 private:
  void writeText(const std::string& text, const Target& target) const;
  bool isAgentInstalled(Provider provider) const;

  std::string helperPath_;
  std::filesystem::path home_;
  std::string searchPath_;
  std::vector<Target> targets_;
};

}  // namespace vesk
