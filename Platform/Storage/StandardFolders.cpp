/*
 * Finds a user's standard folder by parsing the user-dirs file line by line into a map from key to
 * path, looking the key up there and otherwise falling back to a folder under home. The file is
 * read and parsed again on each lookup, so an edit to it shows at the next call.
 */
#include "Platform/Storage/StandardFolders.h"

#include "Platform/Paths.h"
#include "Platform/RegularFile.h"
#include "Platform/System/KernelFiles.h"

namespace vesk {

std::map<std::string, std::filesystem::path> StandardFolders::parse(std::string_view text,
                                                                     const std::filesystem::path& home) {
  std::map<std::string, std::filesystem::path> folders;
  KernelFiles::forEachLine(text, [&](std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with("XDG_")) return;
    const size_t equals = line.find('=');
    // Eight is the length of "XDG_" and "_DIR" together; a smaller position would make the
    // subtraction below wrap. In XDG_DOWNLOAD_DIR= the equals sign is at 16, so the key is the 8
    // characters from 4 on.
    if (equals == std::string_view::npos || equals < 8 || line.substr(equals - 4, 4) != "_DIR") return;
    std::string key(line.substr(4, equals - 8));
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
    // The size test keeps a lone quote from passing as both ends.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return;
    value = value.substr(1, value.size() - 2);
    std::string path;
    for (size_t i = 0; i < value.size(); ++i) {
      // The file escapes quotes and backslashes inside the value.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      path.push_back(value[i]);
    }
    if (path == "$HOME") {
      // A repeated key overwrites the earlier entry, so the last usable line wins.
      folders[key] = home;
    } else if (path.starts_with("$HOME/")) {
      folders[key] = home / path.substr(6);
    } else if (path.starts_with('/')) {
      folders[key] = path;
    }
  });
  return folders;
}

std::filesystem::path StandardFolders::userFolder(std::string_view key, std::string_view fallback) {
  const std::filesystem::path home = Paths::home();
  auto text = RegularFile::read(Paths::configHome() / "user-dirs.dirs", 64 * 1024);
  if (text) {
    auto folders = parse(*text, home);
    if (auto found = folders.find(std::string(key)); found != folders.end()) return found->second;
  }
  return home / fallback;
}

}  // namespace vesk
