#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::KernelFiles {

// Reads a /proc or /sys pseudo-file whole (their size is unknown until read). None when it is
// missing, unreadable or longer than `maxBytes`.
std::optional<std::string> read(const std::filesystem::path& path, size_t maxBytes = 1u << 20);

// The file's first line as an unsigned or signed number ("42\n", "42"); none when malformed.
std::optional<uint64_t> readUnsigned(const std::filesystem::path& path);
std::optional<int64_t> readSigned(const std::filesystem::path& path);
// The file's first line without its newline.
std::optional<std::string> readLine(const std::filesystem::path& path);

// Whole-token number parsing; none for anything else (signs, trailing garbage, overflow).
std::optional<uint64_t> parseUnsigned(std::string_view text);
std::optional<int64_t> parseSigned(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// Whitespace-separated tokens of one line.
std::vector<std::string_view> fields(std::string_view line);

// Calls `line` for each line of `text` (the last may lack its newline).
template <class Visit>
void forEachLine(std::string_view text, Visit line) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Names of the entries of a directory, sorted; empty when it cannot be read.
std::vector<std::string> list(const std::filesystem::path& directory);

}  // namespace vesk::KernelFiles
