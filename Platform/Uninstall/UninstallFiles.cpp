/*
 * Examines the files of an uninstall through open folder descriptors, so that an entry swapped
 * midway is refused instead of followed. openDirectory() descends from "/" and vets each folder on
 * the way; stamp(), openFile() and renameExclusive() then work on a name relative to such a
 * descriptor. snapshot() runs a Walk that gathers one stamp per entry and a byte total, and
 * compares stamps taken before and after to notice changes. A CleanupError caught here becomes an
 * UninstallError, while a requested stop leaves the walk as CleanupCancelled.
 */
#include "Platform/Uninstall/UninstallFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "Platform/Cleanup/CleanupBudget.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Clock.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/Utf8.h"

namespace vesk::UninstallFiles {
namespace {

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

// Drops trailing slashes but keeps the root: "/a/b//" gives "/a/b", and "/" stays "/".
std::string trimmed(const std::filesystem::path& url) {
  std::string text = url.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A file system whose kind cannot be determined counts as not local.
bool isLocal(int descriptor) { return VolumeInfo::isLocal(descriptor).value_or(false); }

// One snapshot walk: its limits and what it has gathered so far.
class Walk {
 public:
  Walk(long long maximumEntries, std::chrono::nanoseconds timeLimit, const Clock& clock, std::stop_token stop)
      : maximumEntries_(maximumEntries), stop_(std::move(stop)) {
    // visit() enforces the entry limit against the snapshot's size, so the budget's own count is
    // put out of reach and the budget serves for time and stop.
    budget_.remaining = std::numeric_limits<long long>::max();
    // The clock is held by reference and must outlive the walk.
    budget_.now = [&clock] { return clock.continuous(); };
    budget_.deadline = budget_.now() + timeLimit;
    budget_.stop = stop_;
  }

  // Moves the gathered snapshot out, so a Walk is good for one run.
  UninstallSnapshot run(int parent, const std::string& name, const FileStamp& root) {
    root_ = root;
    visit(parent, name, "", 0);
    return std::move(snapshot_);
  }

 private:
  void checkCancelled() const {
    if (stop_.stop_requested()) throw CleanupCancelled();
  }

  // Depth-first visit of one entry. `key` is its path relative to the snapshot's root, empty for
  // the root itself, and becomes its key in the entries.
  void visit(int folder, const std::string& name, const std::string& key, int depth) {
    checkCancelled();
    if (static_cast<long long>(snapshot_.entries.size()) >= maximumEntries_ || depth > kMaximumDepth ||
        !budget_.withinBudget())
      fail(UninstallFailure::incomplete);
    const FileStamp recorded = stamp(folder, name);
    if (recorded.identity.device != root_.identity.device || !recorded.ownedByRootOrUser() || recorded.isDataless())
      fail(UninstallFailure::unsafe);
    // A symbolic link is accepted below the root only; it is recorded as an entry and never
    // followed. Sockets, pipes and devices refuse the whole snapshot.
    if (!recorded.isRegularFile() && !recorded.isDirectory() && !(recorded.isSymbolicLink() && !key.empty()))
      fail(UninstallFailure::unsafe);
    snapshot_.entries.insert_or_assign(key, recorded);
    // Hard links share an identity, so a file with two names is listed twice but its blocks are
    // added once.
    if (visited_.insert(recorded.identity).second && !recorded.isSymbolicLink()) addBlocks(folder, name);
    if (!recorded.isDirectory()) {
      if (stamp(folder, name) != recorded) fail(UninstallFailure::changed);
      return;
    }

    UniqueFd directory;
    try {
      directory = CleanupFiles::openSubdirectory(folder, name);
    } catch (const CleanupError&) {
      fail(UninstallFailure::changed);
    }
    const FileStamp opened = directoryInfo(directory.get());
    // The name may have been given to another folder between the stamp and the open; the
    // descriptor shows which one was really opened.
    if (opened.identity != recorded.identity) fail(UninstallFailure::changed);
    checkCancelled();
    std::vector<std::string> names;
    try {
      names = CleanupFiles::names(directory.get(), budget_);
    } catch (const CleanupError& error) {
      fail(error.failure() == CleanupFailure::limit ? UninstallFailure::incomplete : UninstallFailure::unavailable);
    }
    for (const std::string& child : names) {
      if (!Utf8::isValid(child)) fail(UninstallFailure::unsafe);
      // A child "b" of the root gets the key "b", and its own child "c" gets "b/c". This level's
      // descriptor stays open meanwhile, so the depth limit also bounds the descriptors held.
      visit(directory.get(), child, key.empty() ? child : key + "/" + child, depth + 1);
      checkCancelled();
    }
    directory.reset();
    // Compared only after the children are done, so that a change to the folder's stamp during
    // their visit is caught too.
    if (stamp(folder, name) != recorded) fail(UninstallFailure::changed);
  }

  void addBlocks(int folder, const std::string& name) {
    std::uint64_t blocks = 0;
    try {
      blocks = CleanupFiles::allocatedBlocks(folder, name);
    } catch (const CleanupError&) {
      fail(UninstallFailure::changed);
    }
    // 2^55 blocks of 512 bytes are 2^64 bytes, the first product that no longer fits 64 bits.
    if (blocks >= (std::uint64_t{1} << 55)) fail(UninstallFailure::incomplete);
    const std::uint64_t bytes = blocks * 512;
    // Subtracting from the maximum tests the sum without overflowing it.
    if (bytes > std::numeric_limits<std::uint64_t>::max() - snapshot_.bytes) fail(UninstallFailure::incomplete);
    snapshot_.bytes += bytes;
  }

  long long maximumEntries_;
  std::stop_token stop_;
  CleanupBudget budget_;
  FileStamp root_;
  UninstallSnapshot snapshot_;
  std::unordered_set<CleanupIdentity> visited_;
};

}  // namespace

// Failures without a counterpart in the uninstaller's set become `unavailable`.
UninstallFailure translated(CleanupFailure failure) {
  switch (failure) {
    case CleanupFailure::missing: return UninstallFailure::missing;
    case CleanupFailure::unsafe: return UninstallFailure::unsafe;
    case CleanupFailure::changed: return UninstallFailure::changed;
    case CleanupFailure::limit: return UninstallFailure::incomplete;
    case CleanupFailure::busy: return UninstallFailure::busy;
    case CleanupFailure::expired: return UninstallFailure::expired;
    default: return UninstallFailure::unavailable;
  }
}


// Checks the text only, without touching the disk. An embedded null would cut the path short in
// system calls, and ".." could lead out of a folder that descendant() has matched by prefix.
bool safeURL(const std::filesystem::path& url) {
  const std::string& text = url.native();
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return false;
  for (const std::string& component : CleanupFiles::components(url))
    if (component == "." || component == "..") return false;
  return true;
}

// The slash added to the parent keeps "/a/bc" from counting as inside "/a/b"; "/a/b" is not its
// own descendant either. The comparison is textual, so both paths should have passed safeURL().
bool descendant(const std::filesystem::path& child, const std::filesystem::path& parent) {
  std::string prefix = parent.native();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return child.native().starts_with(prefix);
}

// "/a/b/" gives "b", and "/" gives an empty name.
std::string lastComponent(const std::filesystem::path& url) {
  const std::string text = trimmed(url);
  const std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a name without a slash gives an empty path, which
// openDirectory() refuses as unsafe.
std::filesystem::path parentOf(const std::filesystem::path& url) {
  const std::string text = trimmed(url);
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::filesystem::path("/") : std::filesystem::path(text.substr(0, slash));
}

// Opens one component at a time relative to the folder before it, so the checks below apply to the
// very folder the next step starts from.
UniqueFd openDirectory(const std::filesystem::path& folder) {
  if (!safeURL(folder)) fail(UninstallFailure::unsafe);
  UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!current) fail(UninstallFailure::unavailable);
  const auto components = CleanupFiles::components(folder);
  for (std::size_t index = 0; index < components.size(); ++index) {
    // Only the folder asked for is opened for reading: one on the way (a 0711 folder of root's)
    // need only be searchable.
    const bool asked = index + 1 == components.size();
    try {
      current = asked ? CleanupFiles::openSubdirectory(current.get(), components[index])
                      : CleanupFiles::openSubdirectoryPassage(current.get(), components[index]);
    } catch (const CleanupError& error) {
      fail(error.failure() == CleanupFailure::missing ? UninstallFailure::missing : UninstallFailure::unsafe);
    }
    FileStamp opened;
    try {
      opened = CleanupFiles::stamp(current.get());
    } catch (const CleanupError&) {
      fail(UninstallFailure::unsafe);
    }
    // Applied to the folders on the way as well: a parent owned by another user could have its
    // entries swapped after the check.
    if (!opened.isDirectory() || !isLocal(current.get()) || !opened.ownedByRootOrUser() || opened.isDataless())
      fail(UninstallFailure::unsafe);
  }
  return current;
}

FileStamp directoryInfo(int descriptor) {
  FileStamp status;
  try {
    status = CleanupFiles::stamp(descriptor);
  } catch (const CleanupError&) {
    fail(UninstallFailure::unsafe);
  }
  if (!status.isDirectory() || !isLocal(descriptor)) fail(UninstallFailure::unsafe);
  return status;
}

// Keeps a missing entry apart from one that could not be examined, which callers see as
// `unavailable`.
FileStamp stamp(int folder, const std::string& name) {
  try {
    return CleanupFiles::stamp(folder, name);
  } catch (const CleanupError& error) {
    fail(error.failure() == CleanupFailure::missing ? UninstallFailure::missing : UninstallFailure::unavailable);
  }
}

// The parent must pass openDirectory(), but the last component is stamped by name and may itself
// be a link.
FileStamp stamp(const std::filesystem::path& url) {
  const UniqueFd parent = openDirectory(parentOf(url));
  return stamp(parent.get(), lastComponent(url));
}

UninstallSnapshot snapshot(const std::filesystem::path& url, long long maximumEntries,
                           std::chrono::nanoseconds timeLimit, const Clock& clock, std::stop_token stop) {
  if (!safeURL(url)) fail(UninstallFailure::unsafe);
  const std::filesystem::path parentURL = parentOf(url);
  const std::string name = lastComponent(url);
  const UniqueFd parent = openDirectory(parentURL);
  const FileStamp root = stamp(parent.get(), name);
  if (root.isSymbolicLink()) fail(UninstallFailure::unsafe);
  UninstallSnapshot result = Walk(maximumEntries, timeLimit, clock, std::move(stop)).run(parent.get(), name, root);
  // The parent is reopened from "/" because the old descriptor would still show the original
  // folder after it had been moved or replaced at this path.
  const UniqueFd again = openDirectory(parentURL);
  if (stamp(again.get(), name) != root) fail(UninstallFailure::changed);
  return result;
}

// Only ENOENT proves absence; a denied lookup (EACCES) answers true. lstat makes a dangling link
// count as present.
bool mayExist(const std::filesystem::path& url) {
  struct stat status {};
  return ::lstat(url.c_str(), &status) == 0 || errno != ENOENT;
}

std::optional<HeldFile> openFile(int folder, const std::string& name) {
  auto file = RegularFile::openAt(folder, name, RegularFile::Links::refuse);
  if (!file) return std::nullopt;
  // Stamped through the descriptor, so the stamp describes the opened file even if the name is
  // reused. A failure here throws instead of returning none.
  const FileStamp opened = status(file->fd());
  return HeldFile{std::move(*file), opened};
}

FileStamp status(int descriptor) {
  try {
    return CleanupFiles::stamp(descriptor);
  } catch (const CleanupError&) {
    fail(UninstallFailure::unavailable);
  }
}

// Reads exactly the size stamped at opening. An I/O error throws std::system_error, while other
// read failures give none.
std::optional<std::string> readWhole(const HeldFile& held) {
  if (held.stamp.size < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(held.stamp.size);
  auto bytes = held.file.readAll(size);
  if (!bytes) {
    if (bytes.failure().kind == ReadFailure::Kind::ioError)
      throw std::system_error(bytes.failure().error, std::generic_category(), "read");
    return std::nullopt;
  }
  // A file that shrank since its stamp, say from 100 bytes to 60, gives none rather than partial
  // content.
  if (bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

// A path that safeURL() rejects is treated like one that cannot be found.
std::optional<std::filesystem::path> descriptorPath(int descriptor) {
  auto path = CleanupFiles::currentDirectoryPath(descriptor);
  if (!path || !safeURL(*path)) return std::nullopt;
  return path;
}

// An existing target is left alone and gives false, as any other failure does; errno tells them
// apart.
bool renameExclusive(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
  return ::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace vesk::UninstallFiles
