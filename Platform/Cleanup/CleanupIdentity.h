#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vesk {

// A file-system object: its device and inode. The currency of every "is this still the same
// item" check and of the open-files check. Linux device numbers are 64 bits wide.
struct CleanupIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const CleanupIdentity&, const CleanupIdentity&) = default;
  friend auto operator<=>(const CleanupIdentity&, const CleanupIdentity&) = default;
};

}  // namespace vesk

template <>
struct std::hash<vesk::CleanupIdentity> {
  std::size_t operator()(const vesk::CleanupIdentity& identity) const noexcept {
    return std::hash<std::uint64_t>{}(identity.device * 0x9E3779B97F4A7C15ULL ^ identity.inode);
  }
};
