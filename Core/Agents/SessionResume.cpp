/*
 * Turns a recorded session into a command line and finds the folder to run it in. The folder
 * search locates the transcript by session id, reads its start, scans the complete lines for a
 * working folder and checks that this folder still exists. Claude and Codex differ in file layout,
 * JSON shape and arguments, so the steps branch on the provider. A transcript that fails at one
 * step does not end the search while other candidates remain.
 */
#include "Core/Agents/SessionResume.h"

#include <nlohmann/json.hpp>

#include "Core/Sessions/SessionStore.h"
#include "Platform/FolderTree.h"
#include "Platform/JsonParse.h"
#include "Platform/Paths.h"
#include "Platform/RegularFile.h"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// A transcript's first lines are short; its start holds the folder well within this.
constexpr std::size_t kTranscriptStartBytes = 256u << 10;
// year, month, day
constexpr int kCodexSessionDepth = 3;
// "rollout-<2026-12-17T10-00-00>-<id>.jsonl": the date stands between the prefix and the id.
constexpr std::string_view kCodexPrefix = "rollout-";
// "2026-12-17T10-00-00" is 10 characters of date, the "T" and 8 of time, 19 in all.
constexpr std::size_t kCodexDateLength = 19;

// A transcript line may be valid JSON without being an object, so that is tested before the
// look-up.
std::optional<std::string> stringAt(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<fs::path> folderFromTranscript(const fs::path& transcript, Provider provider) {
  auto file = RegularFile::open(transcript, RegularFile::Links::refuse);
  if (!file) return std::nullopt;
  auto start = file->readStart(kTranscriptStartBytes);
  if (!start) return std::nullopt;
  auto folder = SessionResume::folderIn(*start, provider);
  // A transcript can outlive its folder, and a folder that is gone counts as not found.
  if (!folder || !Paths::isDirectory(*folder)) return std::nullopt;
  return fs::path(*folder);
}

bool isHidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

}  // namespace

std::optional<std::vector<std::string>> SessionResume::command(const std::string& executable) const {
  // An id such as "--help" would be taken as an option, so a leading hyphen is refused apart from
  // the general id rule.
  if (sessionID.starts_with('-') || !SessionStore::isValidSessionID(sessionID)) return std::nullopt;
  if (provider == Provider::claude) return std::vector<std::string>{executable, "--resume", sessionID};
  return std::vector<std::string>{executable, "resume", sessionID};
}

std::optional<std::string> SessionResume::folderIn(std::string_view transcriptStart, Provider provider) {
  while (!transcriptStart.empty()) {
    const size_t end = transcriptStart.find('\n');
    if (end == std::string_view::npos) break;  // a cut last line is not read
    const std::string_view line = transcriptStart.substr(0, end);
    transcriptStart.remove_prefix(end + 1);
    auto json = JsonParse::parse(line);
    // One undecodable line is skipped and does not end the scan.
    if (!json) continue;
    std::optional<std::string> folder;
    // Matching "type" proves that the line is an object, which value() needs, as it throws on
    // anything else. A missing payload becomes a null value, for which stringAt returns none.
    if (provider == Provider::claude) folder = stringAt(*json, "cwd");
    else if (stringAt(*json, "type") == "session_meta") folder = stringAt(json->value("payload", nlohmann::json()), "cwd");
    if (folder && folder->starts_with('/')) return folder;
  }
  return std::nullopt;
}

std::optional<fs::path> SessionResume::folderOf(Provider provider, std::string_view sessionID, const fs::path& home) {
  // The id becomes part of a file name below, so it is checked before a path is built.
  if (!SessionStore::isValidSessionID(sessionID)) return std::nullopt;
  if (provider == Provider::claude) {
    // One folder per project, named after its path in a lossy way, so each is looked in.
    const std::string name = std::string(sessionID) + ".jsonl";
    for (const auto& entry : FolderTree::entries(home / ".claude" / "projects")) {
      if (isHidden(entry.path) || !entry.isDirectory || entry.isSymbolicLink) continue;
      // The file name is known in full, so it is tried directly in each project folder; where it
      // does not exist, the open fails and the loop moves on.
      if (auto folder = folderFromTranscript(entry.path / name, provider)) return folder;
    }
    return std::nullopt;
  }
  // With a short id "b", the name must be 8 + 19 + 8 = 35 characters long. A file for the id "a-b"
  // also ends in "-b.jsonl" but has 37, so the length check below rejects it.
  const std::string suffix = "-" + std::string(sessionID) + ".jsonl";
  std::optional<fs::path> found;
  FolderTree::walk(home / ".codex" / "sessions", [&](const FolderTree::Entry& entry) {
    const std::string name = entry.path.filename().string();
    if (entry.isDirectory) {
      // The depth limit keeps the walk to the levels of the dated folders.
      return name.starts_with('.') || entry.depth >= kCodexSessionDepth ? FolderTree::Visit::passOver
                                                                          : FolderTree::Visit::next;
    }
    // The whole id, not a tail of another one after one of its hyphens.
    if (!name.starts_with(kCodexPrefix) || !name.ends_with(suffix) ||
        name.size() != kCodexPrefix.size() + kCodexDateLength + suffix.size())
      return FolderTree::Visit::next;
    found = folderFromTranscript(entry.path, provider);
    // When this transcript names no existing folder, the walk goes on, since another file may
    // carry the same id.
    return found ? FolderTree::Visit::stop : FolderTree::Visit::next;
  });
  return found;
}

}  // namespace vesk
