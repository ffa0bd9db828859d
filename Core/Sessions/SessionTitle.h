#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Usage/Provider.h"

// The agent's own name of a session: Codex keeps it in its session index, Claude Code in the
// session's transcript. Only the tail of either file is read and the newest matching line wins;
// every failure is simply no title.
namespace vesk::SessionTitle {

inline constexpr std::size_t kTailBytes = 512 * 1024;
inline constexpr std::size_t kMaxCharacters = 80;

std::optional<std::string> lookup(Provider provider, std::string_view sessionID,
                                  const std::optional<std::string>& transcriptPath, const std::filesystem::path& home);

// The transcript to read: the resolved path when it lies inside the resolved
// <home>/.claude/projects and ends in ".jsonl"; none otherwise.
std::optional<std::filesystem::path> allowedClaudeTranscript(std::string_view path, const std::filesystem::path& home);

// The last kTailBytes of the file, or all of it when shorter; none when unreadable or empty.
std::optional<std::string> readTail(const std::filesystem::path& file);

// The last line that is a JSON object satisfying `matches`. Lines without `mustContain` are
// passed over unparsed: agents write these values as plain JSON text, and a transcript tail is
// mostly lines that cannot match.
std::optional<nlohmann::json> lastRecord(std::string_view bytes, const std::function<bool(const nlohmann::json&)>& matches,
                                         std::string_view mustContain = {});

std::optional<std::string> codexTitle(std::string_view indexTail, std::string_view sessionID);
std::optional<std::string> claudeTitle(std::string_view transcriptTail);

// One line, horizontal space trimmed, at most kMaxCharacters user-perceived characters (a longer
// title keeps 79 and gets "…"); none when nothing is left.
std::optional<std::string> sanitize(std::string_view title);

}  // namespace vesk::SessionTitle
