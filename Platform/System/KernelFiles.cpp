/*
 * Gives the other readers their access to kernel pseudo-files: bounded whole-file reads, strict
 * number parsing, field splitting and sorted directory listings. readUnsigned() and readSigned()
 * chain readLine(), trimming and the parsers, so a missing file and a malformed number both come
 * back as an empty optional. No function keeps state between calls.
 */
#include "Platform/System/KernelFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace vesk::KernelFiles {

std::optional<std::string> read(const std::filesystem::path& path, size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string data;
  data.resize(4096);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      // The buffer has to outgrow the limit before the loop gives up, so a file of exactly
      // `maxBytes` still reaches its end and is accepted. The check after the loop rejects
      // anything longer.
      if (data.size() > maxBytes) break;
      data.resize(data.size() * 2);
    }
    ssize_t got = ::read(fd, data.data() + used, data.size() - used);
    // A signal may interrupt the read before any data arrives; the same read is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  ::close(fd);
  if (used > maxBytes) return std::nullopt;
  data.resize(used);
  return data;
}

std::optional<std::string> readLine(const std::filesystem::path& path) {
  // The limit applies to the whole file, so a file over 64 KiB gives none even if its first line
  // is short.
  auto text = read(path, 64u << 10);
  if (!text) return std::nullopt;
  // Without a newline find() returns npos, and min() then keeps the full text.
  text->resize(std::min(text->find('\n'), text->size()));
  return text;
}

namespace {
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}
}  // namespace

std::optional<uint64_t> readUnsigned(const std::filesystem::path& path) {
  auto line = readLine(path);
  return line ? parseUnsigned(trimmed(*line)) : std::nullopt;
}

std::optional<int64_t> readSigned(const std::filesystem::path& path) {
  auto line = readLine(path);
  return line ? parseSigned(trimmed(*line)) : std::nullopt;
}

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole token: "42kB" stops at the "k" and gives none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A leading minus is accepted, a leading plus is not.
std::optional<int64_t> parseSigned(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseDouble(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> result;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) result.push_back(line.substr(start, i - start));
  }
  return result;
}

std::vector<std::string> list(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  // Sorting makes results repeatable, as readdir() promises no order. It compares characters, so
  // "card10" comes before "card2".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vesk::KernelFiles
