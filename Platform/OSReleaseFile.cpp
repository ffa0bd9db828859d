/*
 * Finds the system's name by scanning os-release text line by line. name() reads the file within a
 * size limit and hands the text to nameIn; a failed read becomes empty text, which yields "Linux".
 */
#include "Platform/OSReleaseFile.h"

#include <optional>

#include "Platform/RegularFile.h"

namespace vesk {
namespace {

// os-release is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxBytes = 64 * 1024;

}  // namespace

OSReleaseFile::OSReleaseFile(std::filesystem::path file) : file_(std::move(file)) {}

std::shared_ptr<OSReleaseFile> OSReleaseFile::forThisMachine() {
  return std::make_shared<OSReleaseFile>("/etc/os-release");
}

std::string OSReleaseFile::nameIn(std::string_view text) {
  std::string pretty, name;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The key must start the line, so "NAME=" does not match inside a PRETTY_NAME line. One pair
    // of matching quotes is removed, 'Some OS' becoming Some OS; the size check keeps a lone quote
    // from counting as both ends.
    auto value = [&](std::string_view key) -> std::optional<std::string> {
      if (!line.starts_with(key)) return std::nullopt;
      std::string_view found = line.substr(key.size());
      if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') && found.back() == found.front()) {
        found = found.substr(1, found.size() - 2);
      }
      return std::string(found);
    };
    // A later line overrides an earlier one with the same key, and an empty PRETTY_NAME leaves the
    // choice to NAME.
    if (auto found = value("PRETTY_NAME=")) pretty = *found;
    if (auto found = value("NAME=")) name = *found;
  }
  if (!pretty.empty()) return pretty;
  return name.empty() ? "Linux" : name;
}

bool OSReleaseFile::isAvailable() const { return RegularFile::open(file_).has_value(); }

std::string OSReleaseFile::name() const {
  const auto text = RegularFile::read(file_, kMaxBytes);
  return nameIn(text ? std::string_view(*text) : std::string_view());
}

}  // namespace vesk
