#include "Core/Sessions/SessionTitle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "Core/Sessions/UnicodeText.h"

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
  std::error_code error;
  fs::path result = fs::weakly_canonical(path.lexically_normal(), error);
  return error ? path.lexically_normal() : result;
}

}  // namespace

std::optional<std::string> lookup(Provider provider, std::string_view sessionID,
                                  const std::optional<std::string>& transcriptPath, const fs::path& home) {
  if (provider == Provider::codex) {
    auto tail = readTail(home / ".codex" / "session_index.jsonl");
    return tail ? codexTitle(*tail, sessionID) : std::nullopt;
  }
  if (!transcriptPath) return std::nullopt;
  auto transcript = allowedClaudeTranscript(*transcriptPath, home);
  if (!transcript) return std::nullopt;
  auto tail = readTail(*transcript);
  return tail ? claudeTitle(*tail) : std::nullopt;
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
  // O_NONBLOCK so a FIFO planted at the path cannot hang the hook.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> tail;
  struct stat info{};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t offset = size > kTailBytes ? size - kTailBytes : 0;
    std::string bytes(size - offset, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(offset + filled));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    if (!bytes.empty()) tail = std::move(bytes);
  }
  ::close(fd);
  return tail;
}

std::optional<nlohmann::json> lastRecord(std::string_view bytes, const std::function<bool(const nlohmann::json&)>& matches,
                                         std::string_view mustContain) {
  std::size_t end = bytes.size();
  while (end > 0) {
    const std::size_t newline = bytes.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    const std::string_view line = bytes.substr(begin, end - begin);
    end = newline == std::string_view::npos ? 0 : newline;
    if (line.empty() || line.find(mustContain) == std::string_view::npos) continue;
    auto json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (json.is_object() && matches(json)) return json;
  }
  return std::nullopt;
}

std::optional<std::string> codexTitle(std::string_view indexTail, std::string_view sessionID) {
  return titleMember(
      lastRecord(indexTail, [&](const nlohmann::json& line) { return stringMemberEquals(line, "id", sessionID); }, sessionID),
      "thread_name");
}

std::optional<std::string> claudeTitle(std::string_view transcriptTail) {
  return titleMember(
      lastRecord(transcriptTail, [](const nlohmann::json& line) { return stringMemberEquals(line, "type", "custom-title"); },
                 "custom-title"),
      "customTitle");
}

std::optional<std::string> sanitize(std::string_view title) {
  const std::string oneLine = UnicodeText::joinLines(title);
  const std::string_view trimmed = UnicodeText::trimHorizontalSpace(oneLine);
  if (trimmed.empty()) return std::nullopt;
  if (UnicodeText::graphemeCount(trimmed) <= kMaxCharacters) return std::string(trimmed);
  return std::string(UnicodeText::graphemePrefix(trimmed, kMaxCharacters - 1)) + "…";
}

}  // namespace vesk::SessionTitle
