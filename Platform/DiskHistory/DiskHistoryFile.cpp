/*
 * Loads and replaces one archive file by working relative to an open, checked folder descriptor.
 * Both read and write go through openParent, sweep abandoned temporaries and take a stamp of the
 * archive with currentArchive; later steps compare against that stamp to notice changes. write
 * also takes the writer lock before the sweep and the comparison, and holds it until the
 * replacement is done. Helpers report trouble by throwing through fail.
 */
#include "Platform/DiskHistory/DiskHistoryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/RegularFile.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/UniqueFd.h"

namespace vesk {
namespace {

using Failure = DiskHistoryStoreFailure;

[[noreturn]] void fail(Failure failure) { throw DiskHistoryStoreError(failure); }

// Failures other than unsafe become unreadable, so callers that treat a missing folder differently
// must test for it first.
Failure failureOf(const CleanupError& error) {
  return error.failure() == CleanupFailure::unsafe ? Failure::unsafeLocation : Failure::unreadable;
}

// The open archive folder and the identity it had when it was opened.
struct Parent {
  UniqueFd fd;
  CleanupIdentity identity;
};

UniqueFd openFolder(const std::filesystem::path& folder, FileStamp& stamp) {
  // The folder is its own anchor: no link anywhere on the way from "/".
  return CleanupFiles::openDirectory(folder, folder, CleanupFiles::sameDevice, stamp);
}

// A folder on the way, only created in and passed through: a path handle, which needs search
// permission alone.
UniqueFd openPassage(const std::filesystem::path& folder, FileStamp& stamp) {
  return CleanupFiles::openPassage(folder, folder, CleanupFiles::sameDevice, stamp);
}

// A file system whose kind cannot be determined counts as not local.
bool isLocal(int fd) { return VolumeInfo::isLocal(fd).value_or(false); }

// Opens the folder from "/" and creates each missing folder on the way (0700), on local file
// systems only; every folder is reached again from "/" after it was made.
UniqueFd createFolders(const std::filesystem::path& folder, FileStamp& stamp) {
  const auto parts = CleanupFiles::components(folder);
  UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) fail(Failure::unreadable);
  std::filesystem::path prefix = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    prefix /= parts[i];
    // The last folder gets a full handle, the ones before it a passage. For "/a/b/c", "/a" and
    // "/a/b" are passages and "/a/b/c" is opened for use.
    const auto reach = [&] { return i + 1 == parts.size() ? openFolder(prefix, stamp) : openPassage(prefix, stamp); };
    try {
      // When reach throws, the assignment does not happen, so current is still the parent in which
      // the missing folder is made.
      current = reach();
      continue;
    } catch (const CleanupError& error) {
      if (error.failure() != CleanupFailure::missing) fail(failureOf(error));
    }
    // Tested on the parent before mkdirat, so nothing is created on a remote file system.
    if (!isLocal(current.get())) fail(Failure::unsafeLocation);
    // EEXIST means that another process made the folder first; reach then examines it like one
    // made here.
    if (::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) fail(Failure::unreadable);
    try {
      current = reach();
    } catch (const CleanupError& error) {
      fail(failureOf(error));
    }
  }
  return current;
}

std::optional<Parent> openParent(const std::filesystem::path& folder, bool create) {
  FileStamp stamp;
  UniqueFd fd;
  try {
    fd = openFolder(folder, stamp);
  } catch (const CleanupError& error) {
    if (error.failure() != CleanupFailure::missing) fail(failureOf(error));
    if (!create) return std::nullopt;
    fd = createFolders(folder, stamp);
  }
  // Applies to existing and newly created folders alike. Mode 0755 passes, since 0755 & 022 is 0;
  // 0775 leaves 020 and is refused.
  if (stamp.owner != ::getuid() || (stamp.mode & 022) != 0 || !isLocal(fd.get())) fail(Failure::unsafeLocation);
  return Parent{std::move(fd), stamp.identity};
}

// None stands for any failure, so a comparison with a known stamp comes out unequal and the caller
// backs off.
std::optional<FileStamp> entryStamp(int parent, const std::string& name) {
  try {
    return CleanupFiles::stamp(parent, name);
  } catch (const CleanupError&) {
    return std::nullopt;
  }
}

std::optional<FileStamp> descriptorStamp(int fd) {
  try {
    return CleanupFiles::stamp(fd);
  } catch (const CleanupError&) {
    return std::nullopt;
  }
}

// A file of the store's own: regular, this user's, one link, exactly 0600.
bool isPrivateFile(const FileStamp& stamp) {
  return stamp.isRegularFile() && (stamp.mode & 07777) == 0600 && stamp.owner == ::getuid() && stamp.links == 1;
}

// Removes one abandoned temporary of the archive: 0600, this user's, one link and not locked by
// a live writer, and still the file that was opened.
void removeAbandoned(int parent, const std::string& name) {
  // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps the open from waiting on a
  // special file.
  const UniqueFd fd(::openat(parent, name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return;
  const auto opened = descriptorStamp(fd.get());
  if (!opened || !isPrivateFile(*opened)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  // The name may have been given to another file since the open. The check comes after the lock,
  // so the unlink goes ahead only if the name still matches the locked file.
  if (entryStamp(parent, name) != opened) return;
  if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) fail(Failure::writeUnavailable);
}

void removeAbandonedTemporaries(int parent, const std::string& archive, const std::function<Clock::Instant()>& clock) {
  // closedir also closes the descriptor it was given, so the stream gets a duplicate and parent
  // stays usable. Duplicates share one read position, hence the rewind below.
  const int copy = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) fail(Failure::unreadable);
  DIR* stream = ::fdopendir(copy);
  // fdopendir takes over the descriptor only on success, so the copy is closed by hand here.
  if (!stream) {
    ::close(copy);
    fail(Failure::unreadable);
  }
  // Closes the stream on each way out, including when removeAbandoned throws.
  struct Closer {
    DIR* stream;
    ~Closer() { ::closedir(stream); }
  } closer{stream};
  ::rewinddir(stream);
  const Clock::Instant deadline = clock() + DiskHistoryFile::kTemporarySearchTime;
  // Counts each directory entry read, not just temporaries, so a crowded folder may need several
  // passes.
  for (int read = 0; read < DiskHistoryFile::kTemporarySearchEntries && clock() < deadline; ++read) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      if (errno != 0) fail(Failure::unreadable);
      return;
    }
    if (AtomicFile::isTemporaryOf(archive, entry->d_name)) removeAbandoned(parent, entry->d_name);
  }
}

// The archive as it stands, checked; none when there is none.
std::optional<FileStamp> currentArchive(int parent, const std::string& name) {
  FileStamp stamp;
  try {
    stamp = CleanupFiles::stamp(parent, name);
  } catch (const CleanupError& error) {
    if (error.failure() == CleanupFailure::missing) return std::nullopt;
    fail(Failure::unreadable);
  }
  if (!stamp.isRegularFile() || stamp.owner != ::getuid() || stamp.links != 1) fail(Failure::unsafeLocation);
  // Exactly 1,048,576 bytes still pass; one more is oversized.
  if (stamp.size < 0 || static_cast<std::uint64_t>(stamp.size) > DiskHistoryFile::kMaximumBytes) fail(Failure::oversized);
  return stamp;
}

UniqueFd lockWriter(int parent) {
  // O_EXCL tells a new lock file from an existing one, so that the mode is set only on a file made
  // here.
  UniqueFd lock(::openat(parent, DiskHistoryFile::kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lock) {
    // The umask may have taken bits from the requested mode, and isPrivateFile below demands
    // exactly 0600.
    if (::fchmod(lock.get(), 0600) != 0) fail(Failure::writeUnavailable);
  } else {
    if (errno != EEXIST) fail(Failure::writeUnavailable);
    lock = UniqueFd(::openat(parent, DiskHistoryFile::kLockName, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) fail(Failure::writeUnavailable);
  }
  const auto stamp = descriptorStamp(lock.get());
  if (!stamp || !isPrivateFile(*stamp) || stamp->size != 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
    fail(Failure::writeUnavailable);
  // The lock lasts as long as this descriptor is open, so the caller must keep it until the write
  // is over.
  return lock;
}

}  // namespace

DiskHistoryFile::DiskHistoryFile(std::filesystem::path folder, std::string name, std::function<Clock::Instant()> clock)
    : folder_(std::move(folder)), name_(std::move(name)), clock_(std::move(clock)) {}

std::optional<DiskHistoryFile::Contents> DiskHistoryFile::read() const {
  const auto parent = openParent(folder_, false);
  if (!parent) return std::nullopt;
  try {
    removeAbandonedTemporaries(parent->fd.get(), name_, clock_);
  } catch (const DiskHistoryStoreError&) {
    // A failed clean-up does not stop a read.
  }
  const auto before = currentArchive(parent->fd.get(), name_);
  if (!before) return std::nullopt;
  auto file = RegularFile::openAt(parent->fd.get(), name_, RegularFile::Links::refuse);
  if (!file) {
    const auto kind = file.failure().kind;
    // The stamp above saw a regular file, so a missing or different one now means that it was
    // swapped in between.
    fail(kind == ReadFailure::Kind::missing || kind == ReadFailure::Kind::notRegularFile ? Failure::changed
                                                                                        : Failure::unreadable);
  }
  // Catches a replacement between the stamp and the open; the same test after reading catches a
  // change made during the read.
  if (descriptorStamp(file->fd()) != before) fail(Failure::changed);
  // Read until the end or the limit: one read call may return less than the file holds.
  auto bytes = file->readAll(kMaximumBytes);
  if (!bytes) fail(bytes.failure().kind == ReadFailure::Kind::tooLarge ? Failure::oversized : Failure::unreadable);
  if (descriptorStamp(file->fd()) != before) fail(Failure::changed);
  return Contents{std::move(*bytes), {*before}};
}

DiskHistoryStoreRevision DiskHistoryFile::write(std::string_view bytes, const DiskHistoryStoreExpectation& expected) const {
  if (bytes.size() > kMaximumBytes) fail(Failure::oversized);
  const auto parent = openParent(folder_, true);
  if (!parent) fail(Failure::unreadable);
  const int folder = parent->fd.get();
  // Taken before the archive is examined, so that other writers using this lock cannot change it
  // between the check and the replacement.
  const UniqueFd lock = lockWriter(folder);
  removeAbandonedTemporaries(folder, name_, clock_);

  const auto current = currentArchive(folder, name_);
  // With a revision the archive must exist and match it; without one there must be no archive yet.
  const bool expectationHolds = expected.revision ? current && DiskHistoryStoreRevision{*current} == *expected.revision
                                                  : !current.has_value();
  if (!expectationHolds) fail(Failure::changed);

  AtomicFile::Replacement replacement;
  replacement.expected = current;
  replacement.durable = false;
  // The folder reached again from "/" is still the one written in.
  replacement.stillInPlace = [&] {
    // Passes false so that a folder removed meanwhile is reported as gone rather than created
    // again.
    const auto again = openParent(folder_, false);
    return again && again->identity == parent->identity;
  };
  try {
    return {AtomicFile::replaceIfStill(folder, name_, bytes, replacement)};
  } catch (const AtomicFile::VersionChanged&) {
    // Kept apart from writeUnavailable: here the archive no longer is the expected version, while
    // below the write itself failed.
    fail(Failure::changed);
  } catch (const std::system_error&) {
    fail(Failure::writeUnavailable);
  }
}

}  // namespace vesk
