#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <stop_token>

// Unpacks a downloaded update: a tar archive (uncompressed, gzip, xz or zstd) of the install
// folder's contents, read with libarchive and never by another program. Only folders, regular
// files and symbolic links that stay inside the tree are made; nothing is ever written through
// a link, over an existing entry or outside the destination.
namespace vesk::UpdateArchive {

struct Limits {
  std::uint64_t maxBytes = std::uint64_t{1} << 30;  // all regular files' declared sizes together, holes included
  std::size_t maxEntries = 20'000;
  std::size_t maxDepth = 32;  // path components of one entry
};

// The archive holds something that is not allowed (an absolute path, "..", a link that leaves
// the tree or a hard link, a device, FIFO or socket, a duplicate entry, more than the limits)
// or cannot be read as an archive. The text names the entry, for the log.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Unpacks `archive` into the existing, empty folder `destination`. Every file ends at exactly
// the size its header declares (the holes of a sparse entry read as zeros) and gets its archived
// permission bits without set-id bits and never writable by others. Throws Refused, or
// std::system_error when the archive cannot be opened or an entry cannot be written; either way
// what was unpacked so far stays in `destination` for the caller to delete. A triggered `stop`
// throws Refused between blocks.
void unpack(const std::filesystem::path& archive, const std::filesystem::path& destination, const Limits& limits,
            std::stop_token stop = {});

}  // namespace vesk::UpdateArchive
