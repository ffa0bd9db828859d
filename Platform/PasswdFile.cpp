/*
 * Looks up a user's home folder in passwd text without the C library's user database calls. homeOf
 * reads the file and homeIn walks its lines, using splitFields and namesUser to skip those that
 * are malformed or belong to another user.
 */
#include "Platform/PasswdFile.h"

#include <array>
#include <charconv>

#include "Platform/RegularFile.h"

namespace vesk::PasswdFile {
namespace {

// A generous bound: the file is read only when HOME is missing.
constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

// name:password:uid:gid:gecos:home:shell
constexpr std::size_t kFields = 7;

bool splitFields(std::string_view line, std::array<std::string_view, kFields>& fields) {
  std::size_t count = 0;
  // Six fields end at a colon and the seventh is the rest of the line, so a line with five or
  // seven colons is rejected, as is a blank one.
  while (count < kFields - 1) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    fields[count++] = line.substr(0, colon);
    line.remove_prefix(colon + 1);
  }
  if (line.find(':') != std::string_view::npos) return false;
  fields[count] = line;
  return true;
}

bool namesUser(std::string_view field, uid_t uid) {
  uid_t value = 0;
  // from_chars takes no leading space or plus sign and reports overflow. Checking that it stopped
  // at the end of the field also rejects "1000x", which would otherwise read as 1000.
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return !field.empty() && error == std::errc{} && end == field.data() + field.size() && value == uid;
}

}  // namespace

std::optional<std::string> homeIn(std::string_view text, uid_t uid) {
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    std::array<std::string_view, kFields> fields;
    if (!splitFields(line, fields) || !namesUser(fields[2], uid)) continue;
    // The first entry for a uid is the one getpwuid returns.
    if (fields[5].empty() || fields[5].front() != '/') return std::nullopt;
    // The fields are views into the text, so the result is copied; homeOf's buffer is gone once it
    // returns.
    return std::string(fields[5]);
  }
  return std::nullopt;
}

std::optional<std::string> homeOf(uid_t uid, const std::filesystem::path& file) {
  auto text = RegularFile::read(file, kMaxBytes);
  if (!text) return std::nullopt;
  return homeIn(*text, uid);
}

}  // namespace vesk::PasswdFile
