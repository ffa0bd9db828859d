#pragma once
#include <filesystem>
#include <string>

namespace vesk::FolderSwap {

// Exchanges the entries `first` and `second` of the folder `parent` in one step
// (renameat2 with RENAME_EXCHANGE): afterwards each name holds what the other held, and no
// moment exists at which either name is missing. Doing it again undoes it. Throws
// std::system_error (EINVAL where the file system cannot exchange; nothing changed then).
void exchange(const std::filesystem::path& parent, const std::string& first, const std::string& second);

}  // namespace vesk::FolderSwap
