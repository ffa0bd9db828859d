#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/FileStamp.h"
#include "Platform/Folder.h"
#include "Platform/RegularFile.h"

namespace vesk::AtomicFile {

// Writes `bytes` to a temporary file beside `target`, gives it `mode`, syncs it and renames it
// over `target`, so readers see either the old or the new file whole and never a file with a
// looser mode. Throws std::system_error on failure; the target is then untouched.
// `durable` = false skips the sync: for small files rewritten all the time whose loss in a power
// cut is harmless (vesk-hook's session records and limits), where the sync would cost more than
// the whole run. The rename still keeps them whole.
void write(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600, bool durable = true);
// The same for the entry `name` of `folder`: the temporary file and the rename are relative to
// the folder's descriptor, so a link put in place of the folder cannot redirect them. Errors
// name `folder` as `shownAs`.
void write(const Folder& folder, const std::string& name, std::string_view bytes, mode_t mode = 0600,
           bool durable = true, const std::filesystem::path& shownAs = {});

// The file was not the version a compare-and-replace was told to expect, or something it
// checked moved on the way.
class VersionChanged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a compare-and-replace asks of the file it replaces.
struct Replacement {
  std::optional<FileStamp> expected;  // the version read before (CleanupFiles::stamp); none: no file yet
  mode_t mode = 0600;
  bool durable = true;
  // The caller's own last look just before the rename (its folder still where it was); false
  // refuses as a changed version.
  std::function<bool()> stillInPlace;
};

// Replaces the entry `name` of the folder open as `folder` with `bytes` only while the entry is
// still `replacement.expected`, and returns the new file's stamp. The temporary file is named
// as write() names it and locked (exclusive flock) before it gets its mode, so a clean-up tells
// one a dead writer left from one being written. A first file is
// put in place with renameat2(RENAME_NOREPLACE), so it never replaces one made meanwhile. The
// check and the rename are one step only among writers that share a lock: the caller holds
// one. Throws VersionChanged when the entry is another version or anything moved on the way,
// std::system_error when the temporary cannot be written or the rename is refused (no
// permission, no space, a file system without RENAME_NOREPLACE); the entry is then untouched
// and the temporary gone.
FileStamp replaceIfStill(int folder, const std::string& name, std::string_view bytes, const Replacement& replacement);

// Whether `entry` is named as write() and replaceIfStill() name the temporaries of `name`.
bool isTemporaryOf(const std::string& name, std::string_view entry);

using Links = RegularFile::Links;

// Reads a whole regular file of at most `maxBytes` (see RegularFile: never blocks on a FIFO).
// The failure says whether the file was missing, not a regular file (or, with Links::refuse, a
// symbolic link), too large, or unreadable.
ReadResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes = 16u << 20,
                             Links links = Links::follow);

}  // namespace vesk::AtomicFile
