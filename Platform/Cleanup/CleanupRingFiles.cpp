#include "Platform/Cleanup/CleanupRingFiles.h"

#include <charconv>

namespace vesk::CleanupRingFiles {
namespace {

// The kernel writes space, tab, line feed and backslash in a path as a backslash and three octal
// digits.
std::optional<std::string> unescaped(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      result.push_back(text[at]);
      continue;
    }
    if (at + 3 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t digit = 1; digit <= 3; ++digit) {
      const char c = text[at + digit];
      if (c < '0' || c > '7') return std::nullopt;
      value = value * 8 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xff) return std::nullopt;
    result.push_back(static_cast<char>(value));
    at += 3;
  }
  return result;
}

// What the kernel names an object that lives in no folder: "socket:[123]", "pipe:[45]",
// "anon_inode:[eventfd]".
bool isPseudoFile(std::string_view name) {
  if (name.starts_with("anon_inode:")) return true;
  for (const std::string_view kind : {"socket:[", "pipe:["}) {
    if (!name.starts_with(kind) || !name.ends_with(']')) continue;
    const auto number = name.substr(kind.size(), name.size() - kind.size() - 1);
    unsigned long long inode = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), inode);
    if (!number.empty() && parsed.ec == std::errc() && parsed.ptr == number.data() + number.size()) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> registeredPaths(std::string_view fdinfo) {
  // Never the first line: the descriptor's own fields come first.
  constexpr std::string_view kHeading = "\nUserFiles:\t";
  std::size_t at = fdinfo.find(kHeading);
  if (at == std::string_view::npos) return std::nullopt;
  at += kHeading.size();
  const auto lineEnd = [&](std::size_t from) {
    const auto end = fdinfo.find('\n', from);
    return end == std::string_view::npos ? fdinfo.size() : end;
  };
  std::size_t end = lineEnd(at);
  unsigned long count = 0;
  const auto counted = std::from_chars(fdinfo.data() + at, fdinfo.data() + end, count);
  if (counted.ec != std::errc() || counted.ptr != fdinfo.data() + end || at == end) return std::nullopt;

  // One line per slot: "%5u: <path>". The listing ends at the next heading.
  std::vector<std::string> paths;
  std::size_t listed = 0;
  for (at = end + 1; at < fdinfo.size(); at = end + 1) {
    end = lineEnd(at);
    std::string_view line = fdinfo.substr(at, end - at);
    const auto digits = line.find_first_not_of(' ');
    const auto colon = line.find(": ");
    if (digits == std::string_view::npos || colon == std::string_view::npos || colon == digits ||
        line.substr(digits, colon - digits).find_first_not_of("0123456789") != std::string_view::npos)
      break;
    ++listed;
    const std::string_view entry = line.substr(colon + 2);
    if (entry == "<none>") continue;
    if (!entry.starts_with('/')) {
      if (isPseudoFile(entry)) continue;
      return std::nullopt;  // a name without its folder
    }
    auto path = unescaped(entry);
    if (!path) return std::nullopt;
    paths.push_back(std::move(*path));
  }
  // A busy ring on an older kernel gives its count without the slots.
  if (count > 0 && listed == 0) return std::nullopt;
  if (listed > count) return std::nullopt;
  return paths;
}

}  // namespace vesk::CleanupRingFiles
