/*
 * Translates a command-line session id into the desktop app's own id by walking the metadata files
 * and reading the JSON of each candidate. The callback steers the walk by its return value, and
 * tests on the name come before any file is opened. An id leaves the search only after
 * isValidDesktopID has accepted it.
 */
#include "Core/Agents/ClaudeDesktopSessions.h"

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/FolderTree.h"
#include "Platform/Paths.h"
#include "Platform/JsonParse.h"

namespace vesk::ClaudeDesktopSessions {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPrefix = "local_";
// 4 × 2^20 bytes, or 4 MiB, is the size limit handed to the read of each metadata file.
constexpr std::size_t kMaxMetadataBytes = 4u << 20;

// A member of another type counts as missing, because get would throw on it.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}
}  // namespace

bool isValidDesktopID(std::string_view id) {
  if (!id.starts_with(kPrefix)) return false;
  std::string_view rest = id.substr(kPrefix.size());
  if (rest.empty() || rest.size() > 64) return false;
  // The ranges are spelled out so that the locale plays no part. "local_a-1" passes, while
  // "local_" and "local_a/b" fail.
  for (char c : rest) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

fs::path defaultRoot() { return Paths::applicationSupport("Claude") / "claude-code-sessions"; }

std::optional<std::string> desktopID(std::string_view cliSessionID, const fs::path& root) {
  std::optional<std::string> found;
  // The walk never enters a linked folder.
  FolderTree::walk(root, [&](const FolderTree::Entry& entry) {
    const std::string name = entry.path.filename().string();
    if (name.starts_with('.')) return FolderTree::Visit::passOver;
    // Ordinary folders fail this name test too and must answer `next`, not `passOver`, so that the
    // walk goes into them.
    if (!name.starts_with(kPrefix) || entry.path.extension() != ".json") return FolderTree::Visit::next;
    auto bytes = AtomicFile::read(entry.path, kMaxMetadataBytes, AtomicFile::Links::refuse);
    if (!bytes) return FolderTree::Visit::next;
    auto metadata = JsonParse::parse(*bytes);
    if (!metadata || !metadata->is_object()) return FolderTree::Visit::next;
    // An absent member compares unequal to any id, even an empty one.
    if (stringMember(*metadata, "cliSessionId") != cliSessionID) return FolderTree::Visit::next;
    // A match whose own id is missing or malformed is passed over; a later file may have one.
    if (auto id = stringMember(*metadata, "sessionId"); id && isValidDesktopID(*id)) found = std::move(id);
    return found ? FolderTree::Visit::stop : FolderTree::Visit::next;
  });
  return found;
}

}  // namespace vesk::ClaudeDesktopSessions
