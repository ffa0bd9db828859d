#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// A lasting name for the file system that holds a folder, the same after every reboot. The
// first of these that answers:
//   1. the file system's own UUID (FS_IOC_GETFSUUID), unless it is all zero (ext4 answers
//      sixteen zero bytes), in the canonical lower-case form udev uses ("0f1e…-…");
//   2. the name of the /dev/disk/by-uuid entry that leads to the mount's source device;
//   3. the statfs file-system id when it is not zero (ext4, xfs and btrfs derive it from their
//      UUID), in hexadecimal as `stat -f -c %i` prints it ("6920d05002a496d0");
// otherwise none. The mount table and the by-uuid folder are parameters so tests give fixtures.
namespace VolumeIdentity {

struct Sources {
  std::filesystem::path mountInfo = "/proc/self/mountinfo";
  std::filesystem::path byUuid = "/dev/disk/by-uuid";
};

// The identity of the file system of the open descriptor `fd`.
std::optional<std::string> of(int fd, const Sources& sources = {});

// Step 1's form: 16 bytes, not all zero.
std::optional<std::string> fromUuid(std::span<const std::uint8_t> bytes);
// Step 2: the entry of `byUuid` that is the block device the file system with device number
// `device` is mounted from, per `mountInfo`.
std::optional<std::string> fromDiskLinks(std::uint64_t device, const std::filesystem::path& mountInfo,
                                         const std::filesystem::path& byUuid);
// Step 3's form: the two words of f_fsid, first word high, as coreutils joins them.
std::optional<std::string> fromFileSystemId(std::int32_t first, std::int32_t second);

}  // namespace VolumeIdentity

}  // namespace vesk
