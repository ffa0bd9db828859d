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
// Deletes the file or folder with everything in it; what cannot be deleted stays, silently.
void removeTree(const std::filesystem::path& path) noexcept;
// Puts a copy of `file` (mode 0644) at `folder`/`name`, making the folder where missing: written
// beside the target and renamed over it, so an earlier file of that name is replaced and anything
// else there (a folder, say) makes the rename fail and stays.
void saveCopy(const std::filesystem::path& file, const std::filesystem::path& folder, const std::string& name);

}  // namespace vesk::UpdateFiles
