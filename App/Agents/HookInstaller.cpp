/*
 * Edits the agents' JSON configuration files so that they run the helper program, and takes those
 * entries out again. A change resolves links, parses the file into an ExactJson, lets HookConfig
 * or StatusLineConfig compute the new value, and replaces the file through writeText. Installing
 * and removing both parse before they write, so a file that cannot be read or is not a JSON object
 * throws and stays as it was. The object holds only paths; what is installed is read from disk at
 * each call. The user's own status line is kept in StatusLineChain until it is put back.
 */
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
#include "Platform/ExactJson.h"
#include "Platform/RegularFile.h"
#include "Platform/InstallLocation.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace vesk {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// 64u << 20 is 67,108,864 bytes (64 MiB); readBytes refuses a larger file with a ConfigFileError.
constexpr std::size_t kMaxConfigBytes = 64u << 20;
constexpr const char* kCodexStatusMessage = "Vesk session tracking";

const Log& log() {
  static const Log instance("hooks");
  return instance;
}

// The file a write to `file` must replace: links in it resolved as far as they go (also a link
// whose target does not exist yet), so a linked file is written in place and the link stays.
fs::path resolved(const fs::path& file) {
  fs::path path = fs::absolute(file);
  // The limit of 40 hops ends the walk when links point at each other in a circle.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    // symlink_status looks at the link itself, not its target. A path that does not exist is no
    // link either, so a dangling link resolves to its absent target.
    if (!fs::is_symlink(fs::symlink_status(path, error))) break;
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    // A relative target counts from the link's own folder: /h/.claude/settings.json pointing to
    // ../dots/s.json becomes /h/.claude/../dots/s.json, and the canonical step below makes it
    // /h/dots/s.json when .claude is a plain folder.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  std::error_code error;
  // weakly_canonical accepts folders that do not exist yet, which a first install may meet.
  const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
  return error ? path : folder / path.filename();
}

// Follows links. None means the file or a folder on its way is missing; other errors throw, so an
// inaccessible file is not mistaken for an absent one.
std::optional<struct stat> statOf(const fs::path& file) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "cannot read the attributes of " + file.string());
  }
  return info;
}

// The file's bytes; none when it is missing.
std::optional<std::string> readBytes(const fs::path& file) {
  auto bytes = RegularFile::read(file, kMaxConfigBytes);
  if (bytes) return std::move(*bytes);
  const ReadFailure& failure = bytes.failure();
  switch (failure.kind) {
    case ReadFailure::Kind::missing: return std::nullopt;
    case ReadFailure::Kind::tooLarge: throw HookInstaller::ConfigFileError(file, "it is too large");
    case ReadFailure::Kind::notRegularFile: throw HookInstaller::ConfigFileError(file, "it isn't a regular file");
    case ReadFailure::Kind::ioError:
    case ReadFailure::Kind::damaged: break;
  }
  // A failure that carries no error number is reported as EIO, since zero would read as success.
  throw std::system_error(failure.error ? failure.error : EIO, std::generic_category(), "cannot read " + file.string());
}

// A missing or empty file is an empty object.
ExactJson readDocument(const fs::path& file) {
  const fs::path path = resolved(file);
  const auto bytes = readBytes(path);
  if (!bytes || bytes->empty()) return *ExactJson::parse("{}");
  auto document = ExactJson::parse(*bytes);
  if (!document) throw HookInstaller::ConfigFileError(path, "it isn't valid JSON");
  if (!document->value.is_object()) throw HookInstaller::ConfigFileError(path, "it isn't in the correct format");
  return std::move(*document);
}

}  // namespace

HookInstaller::ConfigFileError::ConfigFileError(const fs::path& file, const std::string& problem)
    : std::runtime_error("The file “" + file.filename().string() + "” couldn't be read because " + problem + "."),
      path(file) {}

// targets_ is built from home_, so home_ must stay declared before it in the class. An empty home
// and an absent search path fall back to Paths; a search path given as an empty string is kept.
HookInstaller::HookInstaller(std::string helperPath, fs::path home, std::optional<std::string> searchPath)
    : helperPath_(std::move(helperPath)),
      home_(home.empty() ? Paths::home() : std::move(home)),
      searchPath_(searchPath ? std::move(*searchPath) : Paths::searchPath()),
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

// Quoting keeps a path with spaces one shell word: /opt/my apps/vesk-hook gives '/opt/my
// apps/vesk-hook' claude.
std::string HookInstaller::hookCommand(const Target& target) const {
  return HookConfig::shellQuoted(helperPath_) + " " + std::string(rawValue(target.provider));
}

std::string HookInstaller::statusLineCommand() const { return HookConfig::shellQuoted(helperPath_) + " statusline"; }

json HookInstaller::readConfig(const fs::path& file) {
  const ExactJson document = readDocument(file);
  return document.plain(document.value);
}

// Computes the new document without touching the disk. The two agents differ in their event lists,
// and Codex entries also carry a status message.
json HookInstaller::installing(json document, const Target& target, std::string_view command) {
  if (target.provider == Provider::codex) {
    return HookConfig::installing(std::move(document), command, SessionTracker::kCodexEvents, kCodexStatusMessage);
  }
  return HookConfig::installing(std::move(document), command, SessionTracker::kClaudeEvents, std::nullopt);
}

void HookInstaller::write(const json& document, const Target& target) const {
  // With the replace handler, invalid UTF-8 in a string becomes the replacement character; the
  // default handler would throw.
  writeText(document.dump(2, ' ', false, json::error_handler_t::replace), target);
}

void HookInstaller::writeText(const std::string& text, const Target& target) const {
  const fs::path path = resolved(target.configURL);
  fs::create_directories(path.parent_path());
  const auto existing = statOf(path);
  // The mask drops the file type and keeps the permission and special bits: st_mode 0100600 gives
  // 0600. A new file gets the target's default.
  const mode_t mode = existing ? (existing->st_mode & 07777) : target.defaultPermissions;
  const fs::path backup = path.string() + ".vesk-backup";
  // The copy is made before the file is replaced and not when one exists, so later writes leave
  // the first backup alone. If making it throws, the configuration is still untouched.
  if (existing && !statOf(backup)) {
    if (auto bytes = readBytes(path)) AtomicFile::write(backup, *bytes, mode);
  }
  AtomicFile::write(path, text + "\n", mode);
}

// Targets are handled one after the other: a throw leaves earlier ones written and later ones
// unchanged.
void HookInstaller::install() const {
  for (const auto& target : presentTargets()) {
    const ExactJson document = readDocument(target.configURL);
    // nlohmann::json keeps object keys sorted and never escapes "/".
    writeText(document.dump(installing(document.value, target, hookCommand(target)), 2), target);
  }
  log().info("Hooks installed for " + Log::secret(helperPath_));
}

// Goes through all targets, not just the present ones, so hooks are also removed for an agent that
// is no longer installed. Missing files are skipped rather than created, and files without our
// hooks are not rewritten.
void HookInstaller::uninstall() const {
  for (const auto& target : targets_) {
    if (!statOf(resolved(target.configURL))) continue;
    const ExactJson document = readDocument(target.configURL);
    if (HookConfig::isInstalled(document.value)) writeText(document.dump(HookConfig::removing(document.value), 2), target);
  }
  log().info("Hooks removed");
}

// One target with hooks is enough for true; a missing file reads as an empty object and counts as
// without.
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
  const ExactJson document = readDocument(target->configURL);
  auto installed = StatusLineConfig::installing(document.value, statusLineCommand());
  // Keep the user's own status line before the settings stop naming it.
  if (installed.previous) StatusLineChain::save(document.plain(*installed.previous));
  writeText(document.dump(installed.settings, 2), *target);
  log().info("Claude status line installed");
}

void HookInstaller::uninstallStatusLine() const {
  const auto target = claudeTarget();
  if (target && statOf(resolved(target->configURL))) {
    // A failed read or write throws before the kept entry is deleted: it is the only copy of the
    // user's own status line.
    const ExactJson document = readDocument(target->configURL);
    const auto it = document.value.find("statusLine");
    // Null stands for settings without a status line. One that is not ours is left alone, as the
    // user may have chosen it after the install.
    if (StatusLineConfig::isVesk(it == document.value.end() ? nullptr : &*it)) {
      writeText(document.dump(StatusLineConfig::removing(document.value, StatusLineChain::load()), 2), *target);
      log().info("Claude status line removed");
    }
  }
  // Also reached when the settings file is missing or names another status line; the kept entry is
  // then no longer needed.
  StatusLineChain::save(std::nullopt);
}

// True when the settings hold exactly the command this helper path gives, so an entry for a helper
// at another path counts as not current. Unreadable settings count the same.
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
