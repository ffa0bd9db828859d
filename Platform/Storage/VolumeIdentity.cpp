/*
 * Turns an open descriptor into a lasting name for its file system by asking the kernel for a
 * UUID, then matching the mount's source device against the by-uuid links, then formatting the
 * statfs id. A step that cannot answer returns none, which hands control to the next. The steps
 * can give different names for one file system, so changing their order would change names.
 */
#include "Platform/Storage/VolumeIdentity.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>

#include "Platform/System/KernelFiles.h"

namespace vesk::VolumeIdentity {
namespace {

// FS_IOC_GETFSUUID (Linux 6.5); older headers lack it.
struct FileSystemUuid {
  std::uint8_t length;
  std::uint8_t bytes[16];
};
// _IOR encodes the size of the struct, 17 bytes, in the request number, so changing its fields
// would change the request.
constexpr unsigned long kGetFileSystemUuid = _IOR(0x15, 0, FileSystemUuid);

// The source ("/dev/sda2") of a mount of the file system with this device number.
std::optional<std::string> mountSource(std::uint64_t device, const std::filesystem::path& mountInfo) {
  const auto text = KernelFiles::read(mountInfo);
  if (!text) return std::nullopt;
  std::optional<std::string> source;
  KernelFiles::forEachLine(*text, [&](std::string_view line) {
    // Once a source is found the remaining lines are passed over, so the first match wins.
    if (source) return;
    const auto fields = KernelFiles::fields(line);
    if (fields.size() < 3) return;
    const auto colon = fields[2].find(':');
    if (colon == std::string_view::npos) return;
    const auto major = KernelFiles::parseUnsigned(fields[2].substr(0, colon));
    const auto minor = KernelFiles::parseUnsigned(fields[2].substr(colon + 1));
    if (!major || !minor || makedev(*major, *minor) != device) return;
    // After the optional fields: "-", the file-system type, the source.
    const auto separator = std::find(fields.begin() + 3, fields.end(), std::string_view("-"));
    if (fields.end() - separator >= 3) source = std::string(separator[2]);
  });
  return source;
}

}  // namespace

std::optional<std::string> fromUuid(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 16 || std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
    return std::nullopt;
  // 32 hexadecimal digits, 4 dashes and the closing zero.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return std::string(text);
}

std::optional<std::string> fromDiskLinks(std::uint64_t device, const std::filesystem::path& mountInfo,
                                         const std::filesystem::path& byUuid) {
  const auto source = mountSource(device, mountInfo);
  struct stat sourceNode {};
  if (!source || source->empty() || source->front() != '/' || ::stat(source->c_str(), &sourceNode) != 0 ||
      !S_ISBLK(sourceNode.st_mode))
    return std::nullopt;
  for (const std::string& entry : KernelFiles::list(byUuid)) {
    struct stat node {};
    // stat follows the link, and st_rdev is the device a node stands for, so two differently named
    // nodes of one device still match.
    if (::stat((byUuid / entry).c_str(), &node) == 0 && S_ISBLK(node.st_mode) && node.st_rdev == sourceNode.st_rdev)
      return entry;
  }
  return std::nullopt;
}

std::optional<std::string> fromFileSystemId(std::int32_t first, std::int32_t second) {
  // Each word passes through uint32_t first, since a negative one would otherwise spread its sign
  // over the high half: 1 and -1 give 1ffffffff.
  const std::uint64_t id = (std::uint64_t{static_cast<std::uint32_t>(first)} << 32) | static_cast<std::uint32_t>(second);
  if (id == 0) return std::nullopt;
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(id));
  return std::string(text);
}

std::optional<std::string> of(int fd, const Sources& sources) {
  FileSystemUuid uuid{};
  // The length is checked against the array before the span is made. A shorter UUID is then turned
  // down by fromUuid, and the disk links are tried.
  if (::ioctl(fd, kGetFileSystemUuid, &uuid) == 0 && uuid.length <= sizeof uuid.bytes) {
    if (auto id = fromUuid(std::span<const std::uint8_t>(uuid.bytes, uuid.length))) return id;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    if (auto id = fromDiskLinks(status.st_dev, sources.mountInfo, sources.byUuid)) return id;
  }
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) == 0) return fromFileSystemId(fileSystem.f_fsid.__val[0], fileSystem.f_fsid.__val[1]);
  return std::nullopt;
}

}  // namespace vesk::VolumeIdentity
