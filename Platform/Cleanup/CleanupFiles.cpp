#include "Platform/Cleanup/CleanupFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace vesk::CleanupFiles {
namespace {

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
// A folder only passed through is held as a path handle: that needs search permission alone,
// so a folder one may search but not list does not stop the way. O_DIRECTORY with O_NOFOLLOW
// still refuses a link.
constexpr int kPassageFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

[[noreturn]] void fail(CleanupFailure failure) { throw CleanupError(failure); }

CleanupTime timeOf(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

// One statx answer: the stamp plus what activity and size need beyond it.
struct Status {
  FileStamp stamp;
  CleanupTime accessed;
  std::uint64_t blocks = 0;
};

Status statusOf(const struct statx& sx) {
  Status status;
  status.stamp.identity = {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
  status.stamp.mode = sx.stx_mode;
  status.stamp.size = static_cast<std::int64_t>(sx.stx_size);
  status.stamp.modified = timeOf(sx.stx_mtime);
  status.stamp.changed = timeOf(sx.stx_ctime);
  // File systems without a birth time report none; zero keeps stamps comparable.
  if (sx.stx_mask & STATX_BTIME) status.stamp.created = timeOf(sx.stx_btime);
  status.stamp.links = sx.stx_nlink;
  status.stamp.owner = sx.stx_uid;
  status.accessed = timeOf(sx.stx_atime);
  status.blocks = sx.stx_blocks;
  return status;
}

// statx of `name` relative to `directory` without following a link; errno on failure.
std::optional<Status> statusAt(int directory, const char* name, int flags) {
  struct statx sx {};
  if (::statx(directory, name, flags | AT_STATX_SYNC_AS_STAT, kStatxMask, &sx) != 0) return std::nullopt;
  return statusOf(sx);
}

std::optional<Status> entryStatus(int directory, const std::string& name) {
  return statusAt(directory, name.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::optional<Status> descriptorStatus(int fd) { return statusAt(fd, "", AT_EMPTY_PATH); }

Status requireEntry(int directory, const std::string& name) {
  auto status = entryStatus(directory, name);
  if (!status) fail(errno == ENOENT ? CleanupFailure::missing : CleanupFailure::unreadable);
  return *status;
}

void checkCancelled(const CleanupBudget& budget) {
  if (budget.stop.stop_requested()) throw CleanupCancelled();
}

void checkBudget(const CleanupBudget& budget) {
  checkCancelled(budget);
  if (!budget.withinBudget()) fail(CleanupFailure::limit);
}

// The first `count` components resolved from "/" by the kernel in one call that follows no
// link; nothing when it cannot (an old kernel, a filter that refuses the call) or the
// resolution fails. Directories on the way are searched, not opened.
UniqueFd openResolved(const std::vector<std::string>& parts, std::size_t count, int flags) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = parts[i];
    if (part == "." || part == ".." || part.find('\0') != std::string::npos) return {};
    path += '/';
    path += part;
  }
  if (path.empty()) return {};
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  return fd < 0 ? UniqueFd() : UniqueFd(static_cast<int>(fd));
}

Dates::Date latest(Dates::Date a, CleanupTime b) { return std::max(a, b.date()); }

std::uint64_t allocatedBytes(std::uint64_t blocks) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return blocks > kMax / 512 ? kMax : blocks * 512;
}

void addBytes(Tree& tree, std::uint64_t bytes) {
  tree.bytes = bytes > std::numeric_limits<std::uint64_t>::max() - tree.bytes ? std::numeric_limits<std::uint64_t>::max()
                                                                             : tree.bytes + bytes;
}

}  // namespace

std::uint64_t sameDevice(const std::filesystem::path&, std::uint64_t device) { return device; }

namespace {

UniqueFd openSubdirectoryWith(int parent, const std::string& name, int flags) {
  const int fd = ::openat(parent, name.c_str(), flags);
  if (fd < 0) {
    if (errno == ENOENT) fail(CleanupFailure::missing);
    if (errno == ENOTDIR || errno == ELOOP) fail(CleanupFailure::unsafe);
    fail(CleanupFailure::unreadable);
  }
  return UniqueFd(fd);
}

}  // namespace

UniqueFd openSubdirectory(int parent, const std::string& name) {
  return openSubdirectoryWith(parent, name, kDirectoryFlags);
}

UniqueFd openSubdirectoryPassage(int parent, const std::string& name) {
  return openSubdirectoryWith(parent, name, kPassageFlags);
}

std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> result;
  const std::string& text = path.native();
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

UniqueFd openDirectory(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                       const DeviceMapping& deviceForDirectory) {
  FileStamp opened;
  return openDirectory(directory, anchor, deviceForDirectory, opened);
}

namespace {

// `finalFlags` opens the folder asked for; every folder before it is a path handle.
UniqueFd openAnchored(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                      const DeviceMapping& deviceForDirectory, FileStamp& opened, int finalFlags) {
  if (directory.native().empty() || directory.native().front() != '/') fail(CleanupFailure::unsafe);
  const auto target = components(directory);
  const auto anchorParts = components(anchor);
  if (anchor.native().empty() || anchor.native().front() != '/' || anchorParts.size() > target.size() ||
      !std::equal(anchorParts.begin(), anchorParts.end(), target.begin()))
    fail(CleanupFailure::unsafe);

  // The way to the anchor in one resolution when the kernel can; where it cannot, or the
  // resolution fails, one component at a time, which also names the failure.
  std::size_t index = 0;
  std::filesystem::path currentPath = "/";
  const auto flagsAt = [&](std::size_t count) { return count == target.size() ? finalFlags : kPassageFlags; };
  UniqueFd current = openResolved(target, anchorParts.size(), flagsAt(anchorParts.size()));
  if (current) {
    index = anchorParts.size();
    for (std::size_t i = 0; i < index; ++i) currentPath /= target[i];
  } else {
    current = UniqueFd(::open("/", flagsAt(0)));
    if (!current) fail(CleanupFailure::unreadable);
  }
  std::optional<Status> status;
  std::optional<std::uint64_t> anchorDevice;
  if (index == anchorParts.size()) {
    status = descriptorStatus(current.get());
    if (!status) fail(CleanupFailure::unreadable);
    const std::uint64_t device = status->stamp.identity.device;
    anchorDevice = anchorParts.empty() ? device : deviceForDirectory(currentPath, device);
  }

  for (; index < target.size(); ++index) {
    const std::string& component = target[index];
    if (component == "." || component == "..") fail(CleanupFailure::unsafe);
    current = openSubdirectoryWith(current.get(), component, flagsAt(index + 1));
    currentPath /= component;
    status = descriptorStatus(current.get());
    if (!status) fail(CleanupFailure::unreadable);
    const std::uint64_t device = deviceForDirectory(currentPath, status->stamp.identity.device);
    if (anchorDevice) {
      if (device != *anchorDevice) fail(CleanupFailure::unsafe);
    } else if (index + 1 == anchorParts.size()) {
      anchorDevice = device;
    }
  }
  opened = status->stamp;
  return current;
}

}  // namespace

UniqueFd openDirectory(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                       const DeviceMapping& deviceForDirectory, FileStamp& opened) {
  return openAnchored(directory, anchor, deviceForDirectory, opened, kDirectoryFlags);
}

UniqueFd openPassage(const std::filesystem::path& directory, const std::filesystem::path& anchor,
                     const DeviceMapping& deviceForDirectory, FileStamp& opened) {
  return openAnchored(directory, anchor, deviceForDirectory, opened, kPassageFlags);
}

std::vector<std::string> names(int directory, CleanupBudget& budget) {
  const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) fail(CleanupFailure::unreadable);
  DIR* stream = ::fdopendir(copy);
  if (!stream) {
    ::close(copy);
    fail(CleanupFailure::unreadable);
  }
  // The duplicate shares the caller's offset: start from the top and leave it there too.
  ::rewinddir(stream);
  struct Closer {
    DIR* stream;
    ~Closer() {
      ::rewinddir(stream);
      ::closedir(stream);
    }
  } closer{stream};

  std::vector<std::string> result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      if (errno != 0) fail(CleanupFailure::unreadable);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    checkBudget(budget);
    if (--budget.remaining < 0) fail(CleanupFailure::limit);
    result.emplace_back(name);
  }
  std::sort(result.begin(), result.end());
  return result;
}

FileStamp stamp(int directory, const std::string& name) { return requireEntry(directory, name).stamp; }

FileStamp stamp(int descriptor) {
  const auto status = descriptorStatus(descriptor);
  if (!status) fail(CleanupFailure::unreadable);
  return status->stamp;
}

std::uint64_t allocatedBlocks(int directory, const std::string& name) { return requireEntry(directory, name).blocks; }

Dates::Date lastActivity(int directory, const std::string& name) {
  const Status status = requireEntry(directory, name);
  Dates::Date result = status.stamp.modified.date();
  result = latest(result, status.stamp.created);
  result = latest(result, status.stamp.changed);
  if (status.stamp.isRegularFile()) result = latest(result, status.accessed);
  return result;
}

namespace {

// Adds `directory` (at `relative` inside the walked item) and everything below it to `result`;
// every entry must belong to `owner`.
void walk(int directory, const std::string& relative, std::uint64_t device, uid_t owner, int depth,
          CleanupBudget& budget, Tree& result, bool excludingRootChange, bool strict) {
  checkCancelled(budget);
  if (!budget.withinBudget() || depth >= kMaximumDepth) fail(CleanupFailure::limit);
  const auto own = descriptorStatus(directory);
  if (!own || own->stamp.identity.device != device) fail(CleanupFailure::unsafe);
  result.stamps.insert_or_assign(relative, own->stamp);
  result.lastUsed = latest(result.lastUsed, own->stamp.modified);
  result.lastUsed = latest(result.lastUsed, own->stamp.created);
  if (!(depth == 0 && excludingRootChange)) result.lastUsed = latest(result.lastUsed, own->stamp.changed);

  for (const std::string& name : names(directory, budget)) {
    checkBudget(budget);
    const auto entry = entryStatus(directory, name);
    if (!entry) fail(CleanupFailure::unreadable);
    const FileStamp& stamp = entry->stamp;
    if (stamp.identity.device != device || stamp.owner != owner) fail(CleanupFailure::unsafe);
    if (strict && (stamp.isSymbolicLink() || (stamp.isRegularFile() && stamp.links > 1))) fail(CleanupFailure::unsafe);
    const std::string key = relative.empty() ? name : relative + "/" + name;
    result.stamps.insert_or_assign(key, stamp);
    result.lastUsed = latest(result.lastUsed, stamp.modified);
    result.lastUsed = latest(result.lastUsed, stamp.created);
    result.lastUsed = latest(result.lastUsed, stamp.changed);
    if (stamp.isRegularFile()) result.lastUsed = latest(result.lastUsed, entry->accessed);

    if (stamp.isDirectory()) {
      const UniqueFd child = openSubdirectory(directory, name);
      const auto opened = descriptorStatus(child.get());
      if (!opened) fail(CleanupFailure::unreadable);
      if (opened->stamp.identity != stamp.identity) fail(CleanupFailure::changed);
      walk(child.get(), key, device, owner, depth + 1, budget, result, excludingRootChange, strict);
    } else if (stamp.isRegularFile() || stamp.isSymbolicLink()) {
      addBytes(result, allocatedBytes(entry->blocks));
    } else {
      fail(CleanupFailure::unsafe);
    }
  }

  const auto after = descriptorStatus(directory);
  if (!after || after->stamp != own->stamp) fail(CleanupFailure::changed);
}

}  // namespace

Tree tree(int parent, const std::string& name, CleanupBudget& budget, bool excludingRootChange, bool strict) {
  checkBudget(budget);
  const Status first = requireEntry(parent, name);
  const uid_t owner = ::geteuid();
  if (first.stamp.owner != owner) fail(CleanupFailure::unsafe);
  const auto parentStatus = descriptorStatus(parent);
  if (!parentStatus) fail(CleanupFailure::unreadable);
  if (first.stamp.identity.device != parentStatus->stamp.identity.device) fail(CleanupFailure::unsafe);

  Tree result;
  if (first.stamp.isRegularFile()) {
    const auto again = entryStatus(parent, name);
    if (!again || again->stamp != first.stamp) fail(CleanupFailure::changed);
    result.stamps.emplace("", first.stamp);
    result.bytes = allocatedBytes(first.blocks);
    result.lastUsed = first.stamp.modified.date();
    result.lastUsed = latest(result.lastUsed, first.stamp.created);
    result.lastUsed = latest(result.lastUsed, first.accessed);
    if (!excludingRootChange) result.lastUsed = latest(result.lastUsed, first.stamp.changed);
    return result;
  }
  if (!first.stamp.isDirectory()) fail(CleanupFailure::unsafe);

  const UniqueFd directory = openSubdirectory(parent, name);
  const auto opened = descriptorStatus(directory.get());
  if (!opened) fail(CleanupFailure::unreadable);
  if (opened->stamp.identity != first.stamp.identity) fail(CleanupFailure::changed);
  walk(directory.get(), "", first.stamp.identity.device, owner, 0, budget, result, excludingRootChange, strict);
  const auto root = result.stamps.find("");
  if (root == result.stamps.end() || root->second != first.stamp) fail(CleanupFailure::changed);
  return result;
}

std::optional<std::filesystem::path> currentDirectoryPath(int directory) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(directory);
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  std::string path(buffer, static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.size() >= kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace vesk::CleanupFiles
