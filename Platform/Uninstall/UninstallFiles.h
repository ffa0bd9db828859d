#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/FileStamp.h"
#include "Platform/Uninstall/UninstallFailure.h"
#include "Platform/Uninstall/UninstallSnapshot.h"
#include "Platform/Clock.h"
#include "Platform/RegularFile.h"
#include "Platform/UniqueFd.h"

// The uninstaller's only way to reach files, on top of the anchored file access: paths are
// checked for shape, opened from "/" one component at a time without following a link, on
// local file systems only, through folders of the superuser or this user; objects are stamped
// relative to their folder's descriptor and whole items walked into snapshots under entry,
// depth and time limits. Failures throw UninstallError; a fired stop token throws
// CleanupCancelled. Descriptors opened for the operation itself are closed on every path.
//
// Linux answers: locations are absolute paths, so the shape rules are the path rules; there are no "/private" path aliases (canonical paths are the paths
// themselves), no cloud placeholders and no iCloud Drive items, so the dataless and ubiquity
// checks never refuse; a local file system is one whose f_type is not a network or FUSE type.
namespace vesk::UninstallFiles {

// Absolute, without NUL, without "." or ".." components.
bool safeURL(const std::filesystem::path& url);
// Whether `child` lies strictly inside `parent`, by the bytes of the paths: every absolute
// path lies inside "/", no path inside itself.
bool descendant(const std::filesystem::path& child, const std::filesystem::path& parent);
// The last component and the folder holding it, trailing slashes ignored.
std::string lastComponent(const std::filesystem::path& url);
std::filesystem::path parentOf(const std::filesystem::path& url);

// The folder, opened from "/" component by component: missing when a component is absent,
// unsafe for a link, a non-folder, a denied access, a non-local volume or a folder of another
// user on the way, unavailable when "/" cannot be opened. Folders on the way need only be
// searchable; the folder itself is opened for reading. The caller owns the descriptor.
UniqueFd openDirectory(const std::filesystem::path& folder);
// The stamp of an open folder on a local volume; unsafe otherwise.
FileStamp directoryInfo(int descriptor);
// The entry `name` of an open folder, a link not followed: missing when absent, unavailable
// when its status cannot be read.
FileStamp stamp(int folder, const std::string& name);
// The object at `url`, through its parent folder.
FileStamp stamp(const std::filesystem::path& url);
// The whole item at `url`: at most `maximumEntries` objects, 64 levels below it, within
// `timeLimit` (incomplete otherwise); links, other users' objects, other devices and special
// files as the walk rules say (unsafe), anything that changes while it is walked (changed).
// The time limit runs on `clock`'s continuous time.
UninstallSnapshot snapshot(const std::filesystem::path& url, long long maximumEntries,
                           std::chrono::nanoseconds timeLimit, const Clock& clock, std::stop_token stop = {});
// Whether something may be at `url`: false only when the kernel says nothing is there (a link
// at `url` is not followed).
bool mayExist(const std::filesystem::path& url);

// A regular file opened in an open folder without following a link and without blocking, and
// the stamp of the open file.
struct HeldFile {
  RegularFile file;
  FileStamp stamp;
};
// Nothing when the entry cannot be opened as a regular file; unavailable when its status
// cannot be read.
std::optional<HeldFile> openFile(int folder, const std::string& name);
// The file's status now; unavailable when it cannot be read.
FileStamp status(int descriptor);
// Exactly stamp.size bytes of the file; nothing when it holds more or fewer. Throws
// std::system_error when reading fails.
std::optional<std::string> readWhole(const HeldFile& held);

// The kernel's current path of an open descriptor when it has one and it passes safeURL.
std::optional<std::filesystem::path> descriptorPath(int descriptor);
// Renames without ever replacing an existing name; false (errno set) when it did not rename.
bool renameExclusive(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

// The uninstaller's failure for a failure of the anchored file access.
UninstallFailure translated(CleanupFailure failure);

// Walks are refused below this depth.
inline constexpr int kMaximumDepth = 64;

}  // namespace vesk::UninstallFiles
