#pragma once
#include <cstdint>

#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Cleanup/CleanupTime.h"

namespace vesk {

// The metadata that proves an object unchanged between two looks at it, read with statx
// without following links. `created` is the birth time where the file system records one and
// zero where it does not. Equal only when every field is equal.
struct CleanupStamp {
  CleanupIdentity identity;
  std::uint32_t mode = 0;  // type and permission bits
  std::int64_t size = 0;
  CleanupTime modified;
  CleanupTime changed;
  CleanupTime created;
  std::uint64_t links = 0;
  std::uint32_t owner = 0;

  friend bool operator==(const CleanupStamp&, const CleanupStamp&) = default;

  bool isDirectory() const;
  bool isRegularFile() const;
  bool isSymbolicLink() const;
  // The same type of object (file, folder, link …), whatever the permissions.
  bool isSameKind(const CleanupStamp& other) const;
};

}  // namespace vesk
