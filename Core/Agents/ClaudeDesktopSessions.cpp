#include "Core/Agents/ClaudeDesktopSessions.h"

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"
#include "Platform/JsonParse.h"

namespace vesk::ClaudeDesktopSessions {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPrefix = "local_";
constexpr std::size_t kMaxMetadataBytes = 4u << 20;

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
  for (char c : rest) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

fs::path defaultRoot() { return Paths::applicationSupport("Claude") / "claude-code-sessions"; }

std::optional<std::string> desktopID(std::string_view cliSessionID, const fs::path& root) {
  std::error_code error;
  // Without follow_directory_symlink the walk never enters a linked folder.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.starts_with('.')) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      error.clear();
      continue;
    }
    if (!name.starts_with(kPrefix) || it->path().extension() != ".json") continue;
    auto bytes = AtomicFile::read(it->path(), kMaxMetadataBytes, AtomicFile::Links::refuse);
    if (!bytes) continue;
    auto metadata = JsonParse::parse(*bytes);
    if (!metadata || !metadata->is_object()) continue;
    if (stringMember(*metadata, "cliSessionId") != cliSessionID) continue;
    // A match whose own id is missing or malformed is passed over; a later file may have one.
    if (auto id = stringMember(*metadata, "sessionId"); id && isValidDesktopID(*id)) return id;
  }
  return std::nullopt;
}

}  // namespace vesk::ClaudeDesktopSessions
