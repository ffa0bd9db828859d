#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vesk {

// The start-up volume's space as df counts it: `total` is what the user can fill (used +
// available; root's reserved blocks are left out), so total − available is what files take.
struct VolumeCapacity {
  uint64_t total = 0;      // bytes
  uint64_t available = 0;  // bytes an unprivileged user may still write
  bool operator==(const VolumeCapacity&) const = default;
};

namespace VolumeReader {
// statvfs of the file system holding `path`; none when it fails.
std::optional<VolumeCapacity> capacity(const std::filesystem::path& path);
}  // namespace VolumeReader

}  // namespace vesk
