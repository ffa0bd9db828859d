#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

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

using Links = RegularFile::Links;

// Reads a whole regular file of at most `maxBytes` (see RegularFile: never blocks on a FIFO).
// The failure says whether the file was missing, not a regular file (or, with Links::refuse, a
// symbolic link), too large, or unreadable.
ReadResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes = 16u << 20,
                             Links links = Links::follow);

}  // namespace vesk::AtomicFile
