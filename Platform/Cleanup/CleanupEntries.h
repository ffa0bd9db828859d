#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/UniqueFd.h"

// The anchored file access's operations on one entry of an open directory, beside the walks
// and stamps of CleanupFiles: every name is relative to the directory's descriptor and no link
// is followed. The throwing ones throw CleanupError.
namespace vesk::CleanupEntries {

// The regular file `name` opened for reading, non-blocking: missing when absent, unsafe when
// it is a link or its directory is not one, unreadable on any other failure.
UniqueFd openFile(int directory, const std::string& name);
// Exactly `size` bytes from the start of an open file; unreadable when it holds fewer.
std::string read(int file, std::size_t size);

// A second descriptor of the same open file (close-on-exec); invalid on failure.
UniqueFd duplicate(int descriptor);
// "/" opened as a folder, where every anchored way starts; invalid with errno set on failure.
UniqueFd openRoot();

// Makes the folder `name` with `mode`; unreadable when it cannot be made.
void makeDirectory(int directory, const std::string& name, unsigned mode);
// Makes the folder `name` with `mode` unless something is there already; false when neither.
bool makeDirectoryIfMissing(int directory, const std::string& name, unsigned mode);
// Closes an open folder to everyone but its owner (0700); false when that failed.
bool restrictToOwner(int folder);
// Removes the folder `name` when it is empty; false when it is not there, not empty or not a
// folder.
bool removeEmptyDirectory(int directory, const std::string& name);
// Moves `fromName` of `from` to `toName` of `to` when nothing is there yet; false when the move
// did not happen (also when the target exists).
bool renameExclusive(int from, const std::string& fromName, int to, const std::string& toName);

// The bytes the file system of `path` still has for this user; none when it cannot be asked.
std::optional<std::uint64_t> availableSpace(const std::filesystem::path& path);

}  // namespace vesk::CleanupEntries
