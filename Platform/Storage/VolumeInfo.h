#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Facts about the file system that holds a folder.
namespace VolumeInfo {

struct Totals {
  uint64_t total = 0;      // f_frsize × f_blocks
  uint64_t free = 0;       // f_frsize × f_bfree
  uint64_t available = 0;  // f_frsize × f_bavail (what an unprivileged user may still write)
  bool operator==(const Totals&) const = default;

  // Counted as df counts, which is how Linux users read disk use: used = total − free, and the
  // capacity the user has is used + available, so blocks reserved for root are neither used
  // nor capacity. df's Use% is used / userCapacity() rounded up.
  uint64_t used() const { return free > total ? 0 : total - free; }
  uint64_t userCapacity() const;
};

// statvfs of `path`, each product saturating at the largest value. On failure the errno
// value (EIO when errno is not set).
struct TotalsResult {
  std::optional<Totals> totals;
  int error = 0;
};
TotalsResult totals(const std::filesystem::path& path);
// The products of one statvfs answer, saturating.
Totals totalsFrom(uint64_t fragmentSize, uint64_t blocks, uint64_t freeBlocks, uint64_t availableBlocks);

// The name a user knows the volume by: the label of the disk mounted there (udev's
// /dev/disk/by-label links), else the mount point from the mount table; none when neither is
// found. Both sources are parameters so tests can give fixtures.
std::optional<std::string> name(const std::filesystem::path& path,
                                const std::filesystem::path& mountInfo = "/proc/self/mountinfo",
                                const std::filesystem::path& byLabel = "/dev/disk/by-label");

// Whether the file system of an open descriptor keeps its data on this machine. Network and
// FUSE file systems (nfs, cifs/smb2, 9p, fuse, ceph, afs …) are not local; none when fstatfs fails.
std::optional<bool> isLocal(int descriptor);
// The rule on an f_type value.
bool isLocalType(int64_t fileSystemType);

// The mount points of the local file systems in the mount table, in its order. A mount whose
// type names a network or FUSE file system is left out without being touched (a dead server
// cannot stall the caller); every other one is asked for its f_type.
std::vector<std::filesystem::path> localMountPoints(const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

}  // namespace VolumeInfo

}  // namespace vesk
