#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Cleanup/CleanupBudget.h"
#include "Platform/UniqueFd.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/FileStamp.h"
#include "Platform/Dates.h"

// Anchored file access: the only way cleanup, storage measurement, disk history and the
// uninstaller look at users' files. Directories are reached from "/" one component at a time
// by descriptor, never through a symbolic link, never through "." or "..", and below a trusted
// anchor never onto another volume; entries are examined relative to an open directory and
// never opened. Every operation throws CleanupError, or CleanupCancelled when the budget's stop
// token fires; descriptors it opens for itself are closed on every path.
namespace vesk::CleanupFiles {

// Maps the device reported for a directory reached during anchored opening to the device used
// in the same-volume test. The identity on Linux.
using DeviceMapping = std::function<std::uint64_t(const std::filesystem::path& directory, std::uint64_t device)>;
std::uint64_t sameDevice(const std::filesystem::path& directory, std::uint64_t device);

// What a walk found below one item.
struct Tree {
  // The item under "" and every object inside it under its relative path ("a/b").
  std::map<std::string, FileStamp> stamps;
  // 512 × allocated blocks of every regular file and symbolic link, saturating.
  std::uint64_t bytes = 0;
  // The latest activity seen.
  Dates::Date lastUsed = Dates::Date::min();
};

// The non-empty components of an absolute path. Linux has no path aliases, so /tmp and
// /var stay as they are.
std::vector<std::string> components(const std::filesystem::path& path);

// Opens `directory` from "/" without following a link: the way to `anchor` in one kernel
// resolution where the kernel offers one, else one component at a time; below `anchor` one
// component at a time, every directory on the anchor's device. Folders only passed through
// are held as path handles, so they need search permission, not read. missing / unsafe /
// unreadable as the failure says.
UniqueFd openDirectory(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                       const DeviceMapping& deviceForDirectory = sameDevice);
// The same, also giving the opened directory's stamp.
UniqueFd openDirectory(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                       const DeviceMapping& deviceForDirectory, FileStamp& opened);
// The same, with `directory` itself held as a path handle too: enough to stat it, create in it
// or open below it, not to list it.
UniqueFd openPassage(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                     const DeviceMapping& deviceForDirectory, FileStamp& opened);

// The subdirectory `name` of `parent`, opened without following a link: missing when absent,
// unsafe when it is a link or not a directory, unreadable on any other failure.
UniqueFd openSubdirectory(int parent, const std::string& name);
// The same as a path handle, for a folder only passed through: search permission is enough.
UniqueFd openSubdirectoryPassage(int parent, const std::string& name);

// The entry names of an open directory in ascending byte order, each costing one unit of the
// budget; the caller's descriptor stays open and positioned.
std::vector<std::string> names(int directory, CleanupBudget& budget);

// The entry itself, links not followed: missing when absent, unreadable on any other failure.
FileStamp stamp(int directory, const std::string& name);
// The descriptor's own stamp.
FileStamp stamp(int descriptor);
// The 512-byte blocks allocated to the entry (a link itself, not its target); missing when
// absent, unreadable on any other failure.
std::uint64_t allocatedBlocks(int directory, const std::string& name);

// The latest of modification, birth and status-change time, and for regular files also access.
Dates::Date lastActivity(int directory, const std::string& name);

// Stamps every object inside the item `name` of `parent`, which must be the effective user's
// and on the parent's device. `excludingRootChange` leaves the item's own status-change time
// out of lastUsed; `strict` refuses symbolic links and hard-linked files inside.
Tree tree(int parent, const std::string& name, CleanupBudget& budget, bool excludingRootChange, bool strict);

// The path the kernel reports for the descriptor, or nothing when it has none (an unlinked
// directory reads as "… (deleted)") or is not absolute.
std::optional<std::filesystem::path> currentDirectoryPath(int directory);

// Walks are refused at this depth.
inline constexpr int kMaximumDepth = 64;

}  // namespace vesk::CleanupFiles
