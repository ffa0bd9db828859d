/*
 * Examines entries and lists folders with direct Linux calls that mostly start from an open
 * descriptor. The examining functions fill an Entry through statx. A listing is a raw getdents64
 * buffer: readListing() fills it, and the caller steps through it by offset with entryName() and
 * nextEntry() until the returned byte count is reached.
 */
#include "Platform/Storage/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace vesk::FolderWalk {
namespace {

bool statusOf(int directory, const char* name, int flags, Entry& entry) {
  struct statx sx {};
  if (::statx(directory, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0)
    return false;
  entry.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  entry.inode = sx.stx_ino;
  entry.mode = sx.stx_mode;
  entry.links = sx.stx_nlink;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Capped before the cast, so that a huge unsigned count cannot turn negative.
  entry.blocks = static_cast<std::int64_t>(std::min<std::uint64_t>(sx.stx_blocks, kLargest));
  // A kernel that gives no mount id leaves the bit clear; the entry then holds none, not a 0 that
  // looks like an id.
  entry.mount = (sx.stx_mask & STATX_MNT_ID) ? std::optional<std::uint64_t>(sx.stx_mnt_id) : std::nullopt;
  return true;
}

// A path handle (O_PATH): enough to examine, without the work of opening a folder for reading.
UniqueFd resolve(int base, const char* path, std::uint64_t resolve) {
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = resolve | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, base, path, &how, sizeof how);
  return fd < 0 ? UniqueFd() : UniqueFd(static_cast<int>(fd));
}

}  // namespace

bool examineResolved(const std::string& anchor, const std::string& below, Entry& entry) {
  UniqueFd folder = resolve(AT_FDCWD, anchor.c_str(), 0);
  // The way to the anchor may cross mounts, but from there the path must stay beneath it and on
  // its mount. Links are refused in both steps.
  if (folder && !below.empty()) folder = resolve(folder.get(), below.c_str(), RESOLVE_NO_XDEV | RESOLVE_BENEATH);
  // With AT_EMPTY_PATH the empty name means the descriptor itself.
  return folder && statusOf(folder.get(), "", AT_EMPTY_PATH, entry);
}

bool Entry::isDirectory() const { return S_ISDIR(mode); }
bool Entry::isRegularFile() const { return S_ISREG(mode); }
bool Entry::isSymbolicLink() const { return S_ISLNK(mode); }

bool examine(int folder, const char* name, Entry& entry) { return statusOf(folder, name, AT_SYMLINK_NOFOLLOW, entry); }

bool examineFolder(int folder, Entry& entry) { return statusOf(folder, "", AT_EMPTY_PATH, entry); }

long readListing(int folder, char* buffer, std::size_t size) {
  return static_cast<long>(::getdents64(folder, buffer, size));
}

const char* entryName(const char* listing, std::size_t offset) {
  return reinterpret_cast<const dirent64*>(listing + offset)->d_name;
}

std::size_t nextEntry(const char* listing, std::size_t offset) {
  // Records differ in length, so each tells its own: one at offset 24 with a length of 32 leads to
  // 56.
  return offset + reinterpret_cast<const dirent64*>(listing + offset)->d_reclen;
}

UniqueFd openFolder(int parent, const char* name) {
  // Fails when the entry has been replaced by a link or a file since it was examined.
  return UniqueFd(::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace vesk::FolderWalk
