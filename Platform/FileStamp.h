#pragma once
#include <cstdint>

#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Cleanup/CleanupTime.h"

struct stat;

namespace vesk {

// The metadata that proves a file-system object unchanged between two looks at it, taken
// without following a link at the object itself. Equal only when every field is: a change of a
// nanosecond is a change. The access time is left out, so reading a file does not change its
// stamp. Linux widths: the device is the 64-bit dev_t and the link count 64 bits, so nothing
// compares equal by truncation. `created` is the birth time where the file system records one
// and the reader asks for it (statx), zero otherwise. Linux keeps no file flags in the file
// status and has no cloud placeholders: `flags` is always 0 and the dataless bit never set.
struct FileStamp {
  // The flag of a cloud placeholder whose data is not on disk; never set on Linux.
  static constexpr std::uint32_t kDataless = 0x40000000;

  CleanupIdentity identity;
  std::uint32_t mode = 0;  // type and permission bits
  std::uint32_t owner = 0;
  std::uint64_t links = 0;
  std::int64_t size = 0;
  std::uint32_t flags = 0;
  CleanupTime modified;
  CleanupTime changed;  // last status change
  CleanupTime created;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;

  // The stamp of one stat answer; stat has no birth time.
  static FileStamp of(const struct stat& status);

  // Every value but the status-change time, which a rename changes.
  bool sameExceptChange(const FileStamp& other) const;
  bool isDirectory() const;
  bool isRegularFile() const;
  bool isSymbolicLink() const;
  // The same type of object (file, folder, link …), whatever the permissions.
  bool isSameKind(const FileStamp& other) const;
  bool isDataless() const { return (flags & kDataless) != 0; }
  // Owned by the superuser or by the effective user of this process.
  bool ownedByRootOrUser() const;
};

}  // namespace vesk
