#include "App/Agents/HookInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Core/Agents/AgentDetection.h"
#include "Core/Sessions/HookConfig.h"
#include "Core/Sessions/SessionTracker.h"
#include "Core/Sessions/StatusLineChain.h"
#include "Core/Sessions/StatusLineConfig.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "App/InstallLocation.h"
#include "Platform/Paths.h"

namespace vesk {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::size_t kMaxConfigBytes = 64u << 20;
constexpr const char* kCodexStatusMessage = "Vesk session tracking";

const Log& log() {
  static const Log instance("hooks");
  return instance;
}

// The path with symbolic links resolved as far as it exists, so a linked file is written in
// place and the link stays.
fs::path resolved(const fs::path& file) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(file, error);
  return error ? file : path;
}

std::optional<struct stat> statOf(const fs::path& file) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "cannot read the attributes of " + file.string());
  }
  return info;
}

std::string readBytes(const fs::path& file) {
  errno = 0;
  auto bytes = AtomicFile::read(file, kMaxConfigBytes);
  if (!bytes) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot read " + file.string());
  return *bytes;
}

}  // namespace

HookInstaller::ConfigFileError::ConfigFileError(const fs::path& file, const std::string& problem)
    : std::runtime_error("The file “" + file.filename().string() + "” couldn't be read because " + problem + "."),
      path(file) {}

HookInstaller::HookInstaller(std::string helperPath, fs::path home, std::optional<std::string> searchPath)
    : helperPath_(std::move(helperPath)),
      home_(home.empty() ? Paths::home() : std::move(home)),
      searchPath_(searchPath ? std::move(*searchPath) : AgentDetection::searchPath()),
      targets_{{Provider::claude, home_ / ".claude/settings.json", 0644},
               {Provider::codex, home_ / ".codex/hooks.json", 0600}} {}

std::string HookInstaller::defaultHelperPath() { return InstallLocation::hookExecutable().string(); }

std::optional<HookInstaller::Target> HookInstaller::claudeTarget() const {
  for (const auto& target : targets_) {
    if (target.provider == Provider::claude) return target;
  }
  return std::nullopt;
}

bool HookInstaller::isAgentInstalled(Provider provider) const {
  return AgentDetection::isInstalled(provider, home_, searchPath_);
}

std::vector<HookInstaller::Target> HookInstaller::presentTargets() const {
  std::vector<Target> present;
  for (const auto& target : targets_) {
    if (isAgentInstalled(target.provider)) present.push_back(target);
  }
  return present;
}

std::string HookInstaller::hookCommand(const Target& target) const {
  return HookConfig::shellQuoted(helperPath_) + " " + std::string(rawValue(target.provider));
}

std::string HookInstaller::statusLineCommand() const { return HookConfig::shellQuoted(helperPath_) + " statusline"; }

json HookInstaller::readConfig(const fs::path& file) {
  const fs::path path = resolved(file);
  if (!statOf(path)) return json::object();
  const std::string bytes = readBytes(path);
  if (bytes.empty()) return json::object();
  json document = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) throw ConfigFileError(path, "it isn't valid JSON");
  if (!document.is_object()) throw ConfigFileError(path, "it isn't in the correct format");
  return document;
}

json HookInstaller::installing(json document, const Target& target, std::string_view command) {
  if (target.provider == Provider::codex) {
    return HookConfig::installing(std::move(document), command, SessionTracker::kCodexEvents, kCodexStatusMessage);
  }
  return HookConfig::installing(std::move(document), command, SessionTracker::kClaudeEvents, std::nullopt);
}

void HookInstaller::write(const json& document, const Target& target) const {
  const fs::path path = resolved(target.configURL);
  fs::create_directories(path.parent_path());
  const auto existing = statOf(path);
  const mode_t mode = existing ? (existing->st_mode & 07777) : target.defaultPermissions;
  const fs::path backup = path.string() + ".vesk-backup";
  if (existing && !statOf(backup)) AtomicFile::write(backup, readBytes(path), mode);
  // nlohmann::json keeps object keys sorted and never escapes "/".
  AtomicFile::write(path, document.dump(2, ' ', false, json::error_handler_t::replace) + "\n", mode);
}

void HookInstaller::install() const {
  for (const auto& target : presentTargets()) {
    write(installing(readConfig(target.configURL), target, hookCommand(target)), target);
  }
  log().info("Hooks installed for " + Log::secret(helperPath_));
}

void HookInstaller::uninstall() const {
  for (const auto& target : targets_) {
    if (!statOf(resolved(target.configURL))) continue;
    const json document = readConfig(target.configURL);
    if (HookConfig::isInstalled(document)) write(HookConfig::removing(document), target);
  }
  log().info("Hooks removed");
}

bool HookInstaller::isInstalled() const {
  for (const auto& target : targets_) {
    try {
      if (HookConfig::isInstalled(readConfig(target.configURL))) return true;
    } catch (const std::exception&) {
      // An unreadable file holds nothing of ours as far as we can tell.
    }
  }
  return false;
}

void HookInstaller::installStatusLine() const {
  const auto target = claudeTarget();
  if (!target || !isAgentInstalled(Provider::claude)) return;
  auto installed = StatusLineConfig::installing(readConfig(target->configURL), statusLineCommand());
  // Keep the user's own status line before the settings stop naming it.
  if (installed.previous) StatusLineChain::save(installed.previous);
  write(installed.settings, *target);
  log().info("Claude status line installed");
}

void HookInstaller::uninstallStatusLine() const {
  const auto target = claudeTarget();
  if (target && statOf(resolved(target->configURL))) {
    // A failed read or write throws before the kept entry is deleted: it is the only copy of the
    // user's own status line.
    const json document = readConfig(target->configURL);
    const auto it = document.find("statusLine");
    if (StatusLineConfig::isVesk(it == document.end() ? nullptr : &*it)) {
      write(StatusLineConfig::removing(document, StatusLineChain::load()), *target);
      log().info("Claude status line removed");
    }
  }
  StatusLineChain::save(std::nullopt);
}

bool HookInstaller::isStatusLineCurrent() const {
  const auto target = claudeTarget();
  if (!target) return false;
  try {
    const json document = readConfig(target->configURL);
    const auto statusLine = document.find("statusLine");
    if (statusLine == document.end() || !statusLine->is_object()) return false;
    const auto command = statusLine->find("command");
    return command != statusLine->end() && command->is_string() && *command == statusLineCommand();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vesk
