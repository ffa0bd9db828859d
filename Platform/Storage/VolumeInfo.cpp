/*
 * Answers questions about the volume behind a folder: its sizes, its name and whether its data is
 * local. Sizes come from statvfs and are multiplied without wrapping. Names come from matching the
 * folder's device number against the label links and then against the mount table. Locality is
 * judged by f_type, and for the mount table by the type name first, before the mount itself is
 * asked. Failures come back as none, an empty list or an error number.
 */
#include "Platform/Storage/VolumeInfo.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <limits>
#include <string_view>

#include "Platform/System/KernelFiles.h"

namespace vesk {
namespace {

// Clamps where a plain product would wrap round to a small number: 2^40 times 2^30 gives 2^64 - 1.
uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<uint64_t>::max();
  return product;
}

// f_type values of file systems whose data lives elsewhere (linux/magic.h and the FUSE,
// Ceph, GlusterFS and Lustre sources; some are not in the kernel's header).
constexpr std::array<uint32_t, 14> kRemoteTypes{
    0x6969,      // nfs
    0x517B,      // smb
    0xFF534D42,  // cifs
    0xFE534D42,  // smb2
    0x01021997,  // 9p
    0x65735546,  // fuse
    0x00C36400,  // ceph
    0x5346414F,  // afs
    0x6B414653,  // kafs
    0x73757245,  // coda
    0x564C,      // ncp
    0x0BD00BD0,  // lustre
    0x47504653,  // gpfs
    0x013111A8,  // ibrix
};

// mountinfo escapes blanks, tabs, newlines and backslashes in paths as octal ("\040").
std::string unescapeOctal(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte. For \040 the sum is 0 * 64 + 4 *
    // 8 + 0 = 32, a blank. Anything else, a cut-off escape included, is copied as it stands.
    if (text[i] == '\\' && text.size() - i >= 4 && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
        text[i + 3] >= '0' && text[i + 3] <= '7') {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      // Together with the loop's own step this passes all four characters of the escape.
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// udev escapes label link names as "\x20".
std::string unescapeHex(std::string_view text) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // \x20 becomes 2 * 16 + 0 = 32. The length test comes first so that the digits are never read
    // past the end, and a -1 from hex leaves the backslash as plain text.
    if (text[i] == '\\' && text.size() - i >= 4 && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
        hex(text[i + 3]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3])));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<std::string> labelOf(dev_t device, const std::filesystem::path& byLabel) {
  for (const std::string& entry : KernelFiles::list(byLabel)) {
    struct stat node {};
    if (::stat((byLabel / entry).c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) continue;
    // The link's target is compared by st_rdev, the device it stands for, with the st_dev of a
    // file on the volume; the node's own st_dev would name the file system that holds /dev.
    if (node.st_rdev != device) continue;
    std::string label = unescapeHex(entry);
    if (!label.empty()) return label;
  }
  return std::nullopt;
}

// The mount point of the file system with this device number; with several (bind mounts),
// the shortest path.
std::optional<std::string> mountPointOf(dev_t device, const std::filesystem::path& mountInfo) {
  auto text = KernelFiles::read(mountInfo);
  if (!text) return std::nullopt;
  std::optional<std::string> best;
  KernelFiles::forEachLine(*text, [&](std::string_view line) {
    auto fields = KernelFiles::fields(line);
    if (fields.size() < 5) return;
    auto colon = fields[2].find(':');
    if (colon == std::string_view::npos) return;
    auto major = KernelFiles::parseUnsigned(fields[2].substr(0, colon));
    auto minor = KernelFiles::parseUnsigned(fields[2].substr(colon + 1));
    if (!major || !minor || makedev(*major, *minor) != device) return;
    std::string point = unescapeOctal(fields[4]);
    // Lengths are compared after unescaping, so an escaped blank counts as one character. Only a
    // strictly shorter path replaces the best one, so among equals the first listed stays.
    if (!best || point.size() < best->size()) best = std::move(point);
  });
  return best;
}

// Types of the mount table whose data lives elsewhere (the same file systems as kRemoteTypes).
bool isRemoteTypeName(std::string_view type) {
  constexpr std::array<std::string_view, 15> kRemoteNames{"nfs",  "nfs4",  "smbfs", "cifs",   "smb3",
                                                           "smb2", "9p",    "ceph",  "afs",    "kafs",
                                                           "coda", "ncpfs", "ncp",   "lustre", "gpfs"};
  // FUSE mounts may carry a subtype, as in fuse.sshfs. The dot in the prefix keeps fusectl, the
  // kernel's control file system, from matching.
  if (type == "fuse" || type == "fuseblk" || type.starts_with("fuse.")) return true;
  for (std::string_view remote : kRemoteNames)
    if (type == remote) return true;
  return false;
}

}  // namespace

std::vector<std::filesystem::path> VolumeInfo::localMountPoints(const std::filesystem::path& mountInfo) {
  std::vector<std::filesystem::path> result;
  auto text = KernelFiles::read(mountInfo);
  if (!text) return result;
  KernelFiles::forEachLine(*text, [&](std::string_view line) {
    auto fields = KernelFiles::fields(line);
    // Fields 0 to 5 are fixed and optional ones may follow, so the dash is sought from index 6.
    // The file-system type comes right after it.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (fields.size() < 5 || separator + 1 >= fields.size() || isRemoteTypeName(fields[separator + 1])) return;
    std::string point = unescapeOctal(fields[4]);
    struct statfs info {};
    // The order of the tests matters: the path must be absolute before statfs is asked, and statfs
    // must succeed before f_type is read. A mount point that cannot be examined is left out.
    if (point.empty() || point.front() != '/' || ::statfs(point.c_str(), &info) != 0 || !isLocalType(info.f_type)) return;
    result.emplace_back(std::move(point));
  });
  return result;
}

// The first argument must be f_frsize, the unit in which statvfs counts blocks. A size of 4096
// with 1000, 100 and 50 blocks gives 4096000, 409600 and 204800 bytes.
VolumeInfo::Totals VolumeInfo::totalsFrom(uint64_t fragmentSize, uint64_t blocks, uint64_t freeBlocks,
                                          uint64_t availableBlocks) {
  return {saturatingProduct(fragmentSize, blocks), saturatingProduct(fragmentSize, freeBlocks),
          saturatingProduct(fragmentSize, availableBlocks)};
}

uint64_t VolumeInfo::Totals::userCapacity() const {
  const uint64_t usedBytes = used();
  // The test subtracts first because the sum itself could wrap. With a total of 4096000, 409600
  // free and 204800 available, used is 3686400 and the capacity 3891200.
  return available > std::numeric_limits<uint64_t>::max() - usedBytes ? std::numeric_limits<uint64_t>::max()
                                                                      : usedBytes + available;
}

VolumeInfo::TotalsResult VolumeInfo::totals(const std::filesystem::path& path) {
  struct statvfs info {};
  // Cleared so that an errno left by an earlier call cannot be reported as this one's.
  errno = 0;
  if (::statvfs(path.c_str(), &info) != 0) return {std::nullopt, errno != 0 ? errno : EIO};
  return {totalsFrom(info.f_frsize, info.f_blocks, info.f_bfree, info.f_bavail), 0};
}

std::optional<std::string> VolumeInfo::name(const std::filesystem::path& path, const std::filesystem::path& mountInfo,
                                            const std::filesystem::path& byLabel) {
  struct stat folder {};
  // stat follows links, so a linked folder gets the name of the volume its target is on.
  if (::stat(path.c_str(), &folder) != 0) return std::nullopt;
  if (auto label = labelOf(folder.st_dev, byLabel)) return label;
  return mountPointOf(folder.st_dev, mountInfo);
}

bool VolumeInfo::isLocalType(int64_t fileSystemType) {
  // A value with its top bit set, such as 0xFF534D42, may arrive sign-extended in a 64-bit field;
  // keeping the low 32 bits lets it match the table.
  const auto type = static_cast<uint32_t>(fileSystemType);
  for (uint32_t remote : kRemoteTypes) {
    if (type == remote) return false;
  }
  return true;
}

std::optional<bool> VolumeInfo::isLocal(int descriptor) {
  struct statfs info {};
  if (::fstatfs(descriptor, &info) != 0) return std::nullopt;
  return isLocalType(info.f_type);
}

}  // namespace vesk
