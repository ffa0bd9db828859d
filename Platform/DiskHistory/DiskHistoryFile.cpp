#include "Platform/DiskHistory/DiskHistoryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/RegularFile.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/UniqueFd.h"
#include "Platform/Uuid.h"

namespace vesk {
namespace {

using Failure = DiskHistoryStoreFailure;

[[noreturn]] void fail(Failure failure) { throw DiskHistoryStoreError(failure); }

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

bool isLocal(int fd) { return VolumeInfo::isLocal(fd).value_or(false); }

// Opens the folder from "/" and creates each missing folder on the way (0700), on local file
// systems only; every folder is reached again from "/" after it was made.
UniqueFd createFolders(const std::filesystem::path& folder, FileStamp& stamp) {
  UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current) fail(Failure::unreadable);
  std::filesystem::path prefix = "/";
  for (const std::string& component : CleanupFiles::components(folder)) {
    prefix /= component;
    try {
      current = openFolder(prefix, stamp);
      continue;
    } catch (const CleanupError& error) {
      if (error.failure() != CleanupFailure::missing) fail(failureOf(error));
    }
    if (!isLocal(current.get())) fail(Failure::unsafeLocation);
    if (::mkdirat(current.get(), component.c_str(), 0700) != 0 && errno != EEXIST) fail(Failure::unreadable);
    try {
      current = openFolder(prefix, stamp);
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
  if (stamp.owner != ::getuid() || (stamp.mode & 022) != 0 || !isLocal(fd.get())) fail(Failure::unsafeLocation);
  return Parent{std::move(fd), stamp.identity};
}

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

bool isStageName(std::string_view name) {
  const std::string_view prefix = DiskHistoryFile::kStagePrefix;
  const std::string_view suffix = DiskHistoryFile::kStageSuffix;
  if (name.size() != prefix.size() + 36 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return false;
  const std::string_view middle = name.substr(prefix.size(), 36);
  const auto id = Uuid::parse(middle);
  return id && id->text() == middle;
}

// Removes one abandoned stage: still marked, 0600, this user's, one link and not locked by a
// live writer, and still the file that was opened.
void removeStage(int parent, const std::string& name) {
  const UniqueFd fd(::openat(parent, name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return;
  const auto opened = descriptorStamp(fd.get());
  if (!opened || !isPrivateFile(*opened)) return;
  char marker[2] = {};
  if (::fgetxattr(fd.get(), DiskHistoryFile::kStageAttribute, marker, sizeof marker) != 1 || marker[0] != '1') return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  if (entryStamp(parent, name) != opened) return;
  if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) fail(Failure::writeUnavailable);
}

void removeAbandonedStages(int parent, const std::function<Clock::Instant()>& clock) {
  const int copy = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) fail(Failure::unreadable);
  DIR* stream = ::fdopendir(copy);
  if (!stream) {
    ::close(copy);
    fail(Failure::unreadable);
  }
  struct Closer {
    DIR* stream;
    ~Closer() { ::closedir(stream); }
  } closer{stream};
  ::rewinddir(stream);
  const Clock::Instant deadline = clock() + DiskHistoryFile::kStageSearchTime;
  for (int read = 0; read < DiskHistoryFile::kStageSearchEntries && clock() < deadline; ++read) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (!entry) {
      if (errno != 0) fail(Failure::unreadable);
      return;
    }
    if (isStageName(entry->d_name)) removeStage(parent, entry->d_name);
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
  if (stamp.size < 0 || static_cast<std::uint64_t>(stamp.size) > DiskHistoryFile::kMaximumBytes) fail(Failure::oversized);
  return stamp;
}

UniqueFd lockWriter(int parent) {
  UniqueFd lock(::openat(parent, DiskHistoryFile::kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lock) {
    if (::fchmod(lock.get(), 0600) != 0) fail(Failure::writeUnavailable);
  } else {
    if (errno != EEXIST) fail(Failure::writeUnavailable);
    lock = UniqueFd(::openat(parent, DiskHistoryFile::kLockName, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) fail(Failure::writeUnavailable);
  }
  const auto stamp = descriptorStamp(lock.get());
  if (!stamp || !isPrivateFile(*stamp) || stamp->size != 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
    fail(Failure::writeUnavailable);
  return lock;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A stage of one save. Until it is committed, its destructor removes it, but only while its
// name still names the file this save created.
class Stage {
 public:
  Stage(int parent, std::string name) : parent_(parent), name_(std::move(name)) {
    fd_ = UniqueFd(::openat(parent, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd_) fail(Failure::writeUnavailable);
    const auto created = descriptorStamp(fd_.get());
    if (!created) fail(Failure::unreadable);
    identity_ = created->identity;
  }
  ~Stage() {
    if (committed_) return;
    const auto now = entryStamp(parent_, name_);
    if (now && now->identity == identity_) ::unlinkat(parent_, name_.c_str(), 0);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  void commit() { committed_ = true; }

 private:
  int parent_;
  std::string name_;
  UniqueFd fd_;
  CleanupIdentity identity_;
  bool committed_ = false;
};

}  // namespace

DiskHistoryFile::DiskHistoryFile(std::filesystem::path folder, std::string name, std::function<Clock::Instant()> clock)
    : folder_(std::move(folder)), name_(std::move(name)), clock_(std::move(clock)) {}

std::optional<DiskHistoryFile::Contents> DiskHistoryFile::read() const {
  const auto parent = openParent(folder_, false);
  if (!parent) return std::nullopt;
  try {
    removeAbandonedStages(parent->fd.get(), clock_);
  } catch (const DiskHistoryStoreError&) {
    // A failed clean-up does not stop a read.
  }
  const auto before = currentArchive(parent->fd.get(), name_);
  if (!before) return std::nullopt;
  auto file = RegularFile::openAt(parent->fd.get(), name_, RegularFile::Links::refuse);
  if (!file) {
    const auto kind = file.failure().kind;
    fail(kind == ReadFailure::Kind::missing || kind == ReadFailure::Kind::notRegularFile ? Failure::changed
                                                                                        : Failure::unreadable);
  }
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
  const UniqueFd lock = lockWriter(folder);
  removeAbandonedStages(folder, clock_);

  const auto current = currentArchive(folder, name_);
  const bool expectationHolds = expected.revision ? current && DiskHistoryStoreRevision{*current} == *expected.revision
                                                  : !current.has_value();
  if (!expectationHolds) fail(Failure::changed);

  Stage stage(folder, kStagePrefix + Uuid::random().text() + kStageSuffix);
  if (::fchmod(stage.fd(), 0600) != 0 || ::flock(stage.fd(), LOCK_EX | LOCK_NB) != 0 ||
      ::fsetxattr(stage.fd(), kStageAttribute, "1", 1, XATTR_CREATE) != 0 || !writeAll(stage.fd(), bytes))
    fail(Failure::writeUnavailable);

  const auto written = descriptorStamp(stage.fd());
  if (!written || !isPrivateFile(*written) || static_cast<std::uint64_t>(written->size) != bytes.size())
    fail(Failure::changed);
  // Nothing on the way may have moved: the folder reached again from "/", the archive and the
  // stage still what they were.
  const auto again = openParent(folder_, false);
  if (!again || again->identity != parent->identity) fail(Failure::changed);
  if (current) {
    if (entryStamp(folder, name_) != current) fail(Failure::changed);
  } else {
    struct stat absent {};
    if (::fstatat(folder, name_.c_str(), &absent, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) fail(Failure::changed);
  }
  if (entryStamp(folder, stage.name()) != written) fail(Failure::changed);

  const int renamed = current ? ::renameat(folder, stage.name().c_str(), folder, name_.c_str())
                              : ::renameat2(folder, stage.name().c_str(), folder, name_.c_str(), RENAME_NOREPLACE);
  if (renamed != 0) {
    // A file system without RENAME_NOREPLACE (EINVAL) refuses a first archive for good, as a
    // missing permission or space does; anything else is a race lost to another writer.
    const bool refused = errno == EACCES || errno == EPERM || errno == ENOSPC || errno == EINVAL || errno == ENOSYS;
    fail(refused ? Failure::writeUnavailable : Failure::changed);
  }
  stage.commit();
  const auto archive = descriptorStamp(stage.fd());
  if (!archive) fail(Failure::unreadable);
  return {*archive};
}

}  // namespace vesk
