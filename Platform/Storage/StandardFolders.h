#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vesk {

// The user's standard folders as the XDG user-dirs file names them
// ($XDG_CONFIG_HOME/user-dirs.dirs, lines such as XDG_DOWNLOAD_DIR="$HOME/Downloads").
namespace StandardFolders {

// Key ("DOWNLOAD", "VIDEOS" …) → folder, from the text of a user-dirs file. Only the forms
// the file defines are accepted: "$HOME/…" or an absolute path, in double quotes; other lines
// are ignored.
std::map<std::string, std::filesystem::path> parse(std::string_view text, const std::filesystem::path& home);

// The folder of one key from this user's file; `$HOME/<fallback>` when the file or the line
// is missing or unusable.
std::filesystem::path userFolder(std::string_view key, std::string_view fallback);

}  // namespace StandardFolders

}  // namespace vesk
