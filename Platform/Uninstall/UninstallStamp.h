#pragma once
#include <cstdint>

#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// The observable state of one file-system object, taken without following a link at the
// object itself. Linux widths: the device is the 64-bit dev_t, the mode 32 bits and the link
// count 64 bits, so nothing compares equal by truncation. Linux keeps no file flags in the file
// status and has no cloud placeholders: `flags` is always 0 and the dataless bit never set.
struct UninstallStamp {
  // The flag of a cloud placeholder whose data is not on disk; never set on Linux.
  static constexpr std::uint32_t kDataless = 0x40000000;

  CleanupIdentity identity;
  std::uint32_t mode = 0;  // type and permission bits
  std::uint32_t owner = 0;
  std::uint64_t links = 0;
  std::uint32_t flags = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970
  std::int64_t modifiedNanos = 0;
  std::int64_t changed = 0;  // last status change, seconds since 1970
  std::int64_t changedNanos = 0;

  // Equal only when every value is: a change of a nanosecond is a change.
  friend bool operator==(const UninstallStamp&, const UninstallStamp&) = default;

  // Every value but the status-change time, which a rename changes and nothing else here.
  bool sameExceptChange(const UninstallStamp& other) const;

  bool isDirectory() const;
  bool isRegularFile() const;
  bool isSymbolicLink() const;
  bool isDataless() const { return (flags & kDataless) != 0; }
  // Owned by the superuser or by the effective user of this process.
  bool ownedByRootOrUser() const;
};

}  // namespace vesk
