#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <ranges>

namespace vesk::StorageWalkBoundary {

// What a walk read of one entry, links not followed.
struct Entry {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> mount;  // the mount id, where the kernel gives one
  bool directory = false;
};

// The measured folder's device and mount id.
struct Root {
  std::uint64_t device = 0;
  std::optional<std::uint64_t> mount;
};

// Whether the entry lies beyond the measured folder's own mount, so the walk leaves it out: it is
// on another device, on another mount (a bind mount of a folder of the same file system keeps
// its device), or a folder that is one of the open folders it lies in (a folder bound inside
// itself, seen even where the kernel gives no mount id). `openFolders` are the inodes of the
// folders from the measured one down to the entry's, all on the root's device.
template <std::ranges::input_range OpenFolders>
bool crossesMount(const Entry& entry, const Root& root, OpenFolders&& openFolders) {
  if (entry.device != root.device) return true;
  if (entry.mount && root.mount && *entry.mount != *root.mount) return true;
  return entry.directory && std::ranges::find(openFolders, entry.inode) != std::ranges::end(openFolders);
}

}  // namespace vesk::StorageWalkBoundary
