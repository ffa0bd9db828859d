#include "Core/Sessions/SessionTitle.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <nlohmann/json.hpp>

#include "Core/Sessions/UnicodeText.h"
#include "Platform/JsonParse.h"
#include "Platform/Paths.h"
#include "Platform/RegularFile.h"

namespace vesk::SessionTitle {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> titleMember(const std::optional<nlohmann::json>& record, const char* key) {
  if (!record) return std::nullopt;
  const auto member = record->find(key);
  if (member == record->end() || !member->is_string()) return std::nullopt;
  return sanitize(member->get_ref<const std::string&>());
}

bool stringMemberEquals(const nlohmann::json& object, const char* key, std::string_view expected) {
  const auto member = object.find(key);
  return member != object.end() && member->is_string() && member->get_ref<const std::string&>() == expected;
}

// Resolves links of the parts that exist after removing "." and ".." (as a URL standardises).
fs::path resolved(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  if (auto opened = Paths::openedPath(normal)) return std::move(*opened);
  // Missing parts (or no /proc): resolve what exists and keep the rest as written.
  return Paths::resolved(normal);
}

// Collects the lines that hold `marker` from text fed in pieces. The marker is looked for as a
// substring first; only a line around a hit is cut out and copied, and a line cut by a piece
// boundary is carried over. A transcript tail is mostly lines that cannot match.
class MarkedLines {
 public:
  explicit MarkedLines(std::string_view marker) : marker_(marker) {}
  void feed(std::string_view text) {
    if (!partial_.empty()) {
      const std::size_t newline = text.find('\n');
      partial_.append(text.substr(0, newline));
      if (newline == std::string_view::npos) return;
      keep(partial_);
      partial_.clear();
      text.remove_prefix(newline + 1);
    }
    const std::size_t lastNewline = text.rfind('\n');
    const std::string_view whole = lastNewline == std::string_view::npos ? std::string_view() : text.substr(0, lastNewline);
    for (std::size_t from = 0, hit; (hit = whole.find(marker_, from)) != std::string_view::npos;) {
      const std::size_t before = whole.rfind('\n', hit);
      const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
      const std::size_t end = std::min(whole.find('\n', hit), whole.size());
      lines_.emplace_back(whole.substr(begin, end - begin));
      from = end + 1;
    }
    partial_.append(lastNewline == std::string_view::npos ? text : text.substr(lastNewline + 1));
  }
  // The lines found, oldest first; a last line without a line feed counts too.
  std::vector<std::string> finish() {
    keep(partial_);
    return std::move(lines_);
  }

 private:
  void keep(std::string_view line) {
    if (!line.empty() && line.find(marker_) != std::string_view::npos) lines_.emplace_back(line);
  }
  std::string_view marker_;
  std::string partial_;
  std::vector<std::string> lines_;
};

std::optional<nlohmann::json> newestMatch(const std::vector<std::string>& lines,
                                          const std::function<bool(const nlohmann::json&)>& matches) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto json = JsonParse::parse(*line);
    if (json && json->is_object() && matches(*json)) return json;
  }
  return std::nullopt;
}

// Hands the last kTailBytes of a regular file to `consume` in 64 KiB pieces through one buffer
// on the stack: a few reads, and no more page faults than the 8 KiB pieces took (measured); a
// fresh heap buffer for the whole tail would fault on each of its pages. False when the file
// cannot be read or is empty.
bool readTailPieces(const fs::path& file, const std::function<void(std::string_view)>& consume) {
  const auto opened = RegularFile::open(file);
  if (!opened) return false;
  const auto size = static_cast<std::size_t>(opened->status().st_size);
  const std::size_t offset = size > kTailBytes ? size - kTailBytes : 0;
  std::size_t filled = 0;
  char buffer[64 * 1024];
  while (filled < size - offset) {
    const std::size_t wanted = std::min(sizeof(buffer), size - offset - filled);
    const long got = opened->readAt(buffer, wanted, offset + filled);
    if (got <= 0) break;
    consume(std::string_view(buffer, static_cast<std::size_t>(got)));
    filled += static_cast<std::size_t>(got);
  }
  return filled > 0;
}

struct TitleSearch {
  std::function<bool(const nlohmann::json&)> matches;
  std::string_view marker;
  const char* titleKey;
};

TitleSearch codexSearch(std::string_view sessionID) {
  return {[sessionID](const nlohmann::json& line) { return stringMemberEquals(line, "id", sessionID); }, sessionID,
          "thread_name"};
}

TitleSearch claudeSearch() {
  return {[](const nlohmann::json& line) { return stringMemberEquals(line, "type", "custom-title"); }, "custom-title",
          "customTitle"};
}

std::optional<std::string> titleInFile(const fs::path& file, const TitleSearch& search) {
  MarkedLines lines(search.marker);
  if (!readTailPieces(file, [&](std::string_view piece) { lines.feed(piece); })) return std::nullopt;
  return titleMember(newestMatch(lines.finish(), search.matches), search.titleKey);
}

std::optional<std::string> titleIn(std::string_view bytes, const TitleSearch& search) {
  return titleMember(lastRecord(bytes, search.matches, search.marker), search.titleKey);
}


}  // namespace

std::optional<std::string> lookup(Provider provider, std::string_view sessionID,
                                  const std::optional<std::string>& transcriptPath, const fs::path& home) {
  if (provider == Provider::codex) return titleInFile(home / ".codex" / "session_index.jsonl", codexSearch(sessionID));
  if (!transcriptPath) return std::nullopt;
  auto transcript = allowedClaudeTranscript(*transcriptPath, home);
  return transcript ? titleInFile(*transcript, claudeSearch()) : std::nullopt;
}

std::optional<fs::path> allowedClaudeTranscript(std::string_view path, const fs::path& home) {
  if (path.empty()) return std::nullopt;
  const fs::path file = resolved(fs::path(path));
  const std::string root = resolved(home / ".claude" / "projects").string() + "/";
  const std::string& text = file.native();
  if (text.size() <= root.size() || text.compare(0, root.size(), root) != 0) return std::nullopt;
  if (file.extension() != ".jsonl") return std::nullopt;
  return file;
}

std::optional<std::string> readTail(const fs::path& file) {
  std::string tail;
  if (!readTailPieces(file, [&](std::string_view piece) { tail.append(piece); })) return std::nullopt;
  return tail;
}

std::optional<nlohmann::json> lastRecord(std::string_view bytes, const std::function<bool(const nlohmann::json&)>& matches,
                                         std::string_view mustContain) {
  MarkedLines lines(mustContain);
  lines.feed(bytes);
  return newestMatch(lines.finish(), matches);
}

std::optional<std::string> codexTitle(std::string_view indexTail, std::string_view sessionID) {
  return titleIn(indexTail, codexSearch(sessionID));
}

std::optional<std::string> claudeTitle(std::string_view transcriptTail) { return titleIn(transcriptTail, claudeSearch()); }

std::optional<std::string> sanitize(std::string_view title) {
  const std::string oneLine = UnicodeText::joinLines(title);
  const std::string_view trimmed = UnicodeText::trimHorizontalSpace(oneLine);
  if (trimmed.empty()) return std::nullopt;
  if (UnicodeText::graphemeCount(trimmed) <= kMaxCharacters) return std::string(trimmed);
  return std::string(UnicodeText::graphemePrefix(trimmed, kMaxCharacters - 1)) + "…";
}

}  // namespace vesk::SessionTitle
