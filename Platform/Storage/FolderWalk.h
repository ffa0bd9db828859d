#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/UniqueFd.h"

// What a walk of a folder tree asks of the kernel: listings read straight into a buffer
// without a directory stream (whose opening would ask for the folder's metadata again), each
// entry examined relative to its open folder without following a link, and folders opened
// the same way.
namespace vesk::FolderWalk {

// An entry as fstatat tells of it, read with statx so that it also gives the entry's mount id
// where the kernel has one: a bind mount keeps the device of the folder it shows.
struct Entry {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;
  std::uint64_t links = 0;
  std::int64_t blocks = 0;  // 512-byte blocks; past the signed range it reads as implausible
  std::optional<std::uint64_t> mount;

  bool isDirectory() const;
  bool isRegularFile() const;
  bool isSymbolicLink() const;
};

// The entry `name` of an open folder, links not followed; false with errno when it cannot be
// examined.
bool examine(int folder, const char* name, Entry& entry);
// The open folder itself.
bool examineFolder(int folder, Entry& entry);

// The folder `below` (relative, may be empty) under the folder `anchor` (absolute), as the
// kernel resolves both in place without following a link and without leaving the anchor's mount
// below it, examined without opening it for reading; false with errno when it cannot be (also
// where the kernel has no such resolution: ENOSYS, or EPERM from a filter).
bool examineResolved(const std::string& anchor, const std::string& below, Entry& entry);

// The next part of an open folder's listing: how many bytes went into `buffer`, 0 at its end,
// negative when reading failed.
long readListing(int folder, char* buffer, std::size_t size);
// The entry of a listing read at `offset`: its name, and the offset of the next one.
const char* entryName(const char* listing, std::size_t offset);
std::size_t nextEntry(const char* listing, std::size_t offset);

// The folder `name` of `parent`, opened without following a link; invalid when it cannot be.
UniqueFd openFolder(int parent, const char* name);

}  // namespace vesk::FolderWalk
