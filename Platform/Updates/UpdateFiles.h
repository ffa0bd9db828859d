#pragma once
#include <filesystem>
#include <string>

#include "Platform/UniqueFd.h"

// The updater's own files in its working folder and the user's download folder. The throwing
// ones throw std::system_error naming the path.
namespace vesk::UpdateFiles {

// Makes the folder, closed to everyone but this user (0700); it must not exist yet.
void makePrivateFolder(const std::filesystem::path& folder);
// Whether this user may make and replace entries in the folder.
bool isWritableFolder(const std::filesystem::path& folder);
// A new file (0600) for writing; it must not exist yet and no link is followed.
UniqueFd createExclusive(const std::filesystem::path& file);
// Makes an empty file of a fresh name from `pattern`, whose last six characters are "XXXXXX",
// and answers its path.
std::filesystem::path createTemporary(const std::filesystem::path& pattern);

}  // namespace vesk::UpdateFiles
