#include "Platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/UniqueFd.h"

namespace vesk::AtomicFile {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

[[noreturn]] void changed(const std::string& what, const std::string& name) {
  throw VersionChanged(what + " " + name);
}

// ".<name>.XXXXXX" beside the target, as mkostemp names them (readers of a folder recognise
// them by that shape), created exclusively, with `mode` and without following a link.
UniqueFd createTemporary(int folder, const std::string& name, std::string& temporaryName, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandomLetters];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return UniqueFd();
    temporaryName = "." + name + ".";
    for (unsigned char byte : random) temporaryName += kLetters[byte % (sizeof kLetters - 1)];
    UniqueFd file(::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file || errno != EEXIST) return file;
  }
  return UniqueFd();
}

// Puts `temporary` in the place of the file `name` by exchanging their names and removing the
// old file under the temporary name. ext4 writes out a file renamed over another before the
// rename (its guard for programs that skip the sync), which costs a small write a quarter of a
// millisecond; an exchange does not. False where there is nothing to exchange with, where the
// file system cannot exchange, or where `name` is a folder, which a rename would refuse too: the
// caller then renames as usual.
bool replaceByExchange(int folder, const std::string& temporary, const std::string& name) {
  if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) return false;
  if (::unlinkat(folder, temporary.c_str(), 0) == 0) return true;
  // A folder under `name`: it gets its name back, and the rename refuses as it always did.
  ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
  return false;
}

struct Temporary {
  UniqueFd file;
  std::string name;
};

// The temporary of `name` with `bytes`, its final mode and, when `durable`, synced. `locked`
// holds it under an exclusive flock before it gets its mode, so no one takes it for one that was
// left unlocked. Gone again when a step fails.
Temporary writeTemporary(int folder, const std::string& name, std::string_view bytes, mode_t mode, bool durable,
                         bool locked, const std::filesystem::path& target) {
  Temporary temporary;
  temporary.file = createTemporary(folder, name, temporary.name, locked ? 0 : 0600);
  if (!temporary.file) fail("cannot create temporary file for", target);
  auto failRemoving = [&](const char* what) {
    const int error = errno;
    ::unlinkat(folder, temporary.name.c_str(), 0);
    errno = error;
    fail(what, target);
  };

  if (locked && ::flock(temporary.file.get(), LOCK_EX | LOCK_NB) != 0) failRemoving("cannot lock");
  if (fchmod(temporary.file.get(), mode) != 0) failRemoving("cannot set mode of");
  const char* cursor = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(temporary.file.get(), cursor, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      failRemoving("cannot write");
    }
    cursor += written;
    left -= static_cast<std::size_t>(written);
  }
  if (durable && fsync(temporary.file.get()) != 0) failRemoving("cannot sync");
  return temporary;
}

// Every step relative to `folder`; `target` only names the file in errors.
void writeIn(int folder, const std::string& name, std::string_view bytes, mode_t mode, bool durable,
             const std::filesystem::path& target) {
  const Temporary temporary = writeTemporary(folder, name, bytes, mode, durable, false, target);
  if (!durable && replaceByExchange(folder, temporary.name, name)) return;
  if (::renameat(folder, temporary.name.c_str(), folder, name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder, temporary.name.c_str(), 0);
    errno = error;
    fail("cannot replace", target);
  }
}

// The stamp of the entry `name` of `folder`, or with no name of the open `descriptor` itself;
// none when it cannot be had.
std::optional<FileStamp> stampOf(int descriptor, const std::string* name = nullptr) {
  try {
    return name ? CleanupFiles::stamp(descriptor, *name) : CleanupFiles::stamp(descriptor);
  } catch (const CleanupError&) {
    return std::nullopt;
  }
}

bool isAbsent(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

void write(const std::filesystem::path& target, std::string_view bytes, mode_t mode, bool durable) {
  const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
  // O_PATH: creating and renaming need search and write permission on the folder, not read.
  UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) fail("cannot create temporary file for", target);
  writeIn(folder.get(), target.filename().string(), bytes, mode, durable, target);
}

void write(const Folder& folder, const std::string& name, std::string_view bytes, mode_t mode, bool durable,
           const std::filesystem::path& shownAs) {
  writeIn(folder.fd(), name, bytes, mode, durable, shownAs / name);
}

FileStamp replaceIfStill(int folder, const std::string& name, std::string_view bytes, const Replacement& replacement) {
  const Temporary temporary = writeTemporary(folder, name, bytes, replacement.mode, replacement.durable, true, name);
  // Until it is in place, the temporary goes again, but only while its name still names it.
  struct Removal {
    int folder;
    const Temporary& temporary;
    std::optional<CleanupIdentity> identity;
    bool placed = false;
    ~Removal() {
      if (placed || !identity) return;
      const auto now = stampOf(folder, &temporary.name);
      if (now && now->identity == *identity) ::unlinkat(folder, temporary.name.c_str(), 0);
    }
  } removal{folder, temporary, std::nullopt};

  const auto written = stampOf(temporary.file.get());
  if (!written) changed("cannot examine the temporary file of", name);
  removal.identity = written->identity;
  if (!written->isRegularFile() || (written->mode & 07777) != (replacement.mode & 07777) ||
      written->owner != ::geteuid() || written->links != 1 || static_cast<std::uint64_t>(written->size) != bytes.size())
    changed("the temporary file changed of", name);
  // Nothing on the way may have moved: the caller's folder, the file and the temporary still
  // what they were.
  if (replacement.stillInPlace && !replacement.stillInPlace()) changed("the folder moved of", name);
  if (replacement.expected ? stampOf(folder, &name) != replacement.expected : !isAbsent(folder, name))
    changed("another version is in place of", name);
  if (stampOf(folder, &temporary.name) != written) changed("the temporary file changed of", name);

  const int renamed = replacement.expected
                          ? ::renameat(folder, temporary.name.c_str(), folder, name.c_str())
                          : ::renameat2(folder, temporary.name.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
  if (renamed != 0) {
    // A file system without RENAME_NOREPLACE (EINVAL) refuses a first file for good, as a
    // missing permission or space does; anything else is a race lost to another writer.
    if (errno == EACCES || errno == EPERM || errno == ENOSPC || errno == EINVAL || errno == ENOSYS)
      fail("cannot replace", name);
    changed("another writer replaced", name);
  }
  removal.placed = true;
  const auto placed = stampOf(temporary.file.get());
  if (!placed) fail("cannot examine", name);
  return *placed;
}

bool isTemporaryOf(const std::string& name, std::string_view entry) {
  const std::string prefix = "." + name + ".";
  if (entry.size() != prefix.size() + kRandomLetters || !entry.starts_with(prefix)) return false;
  return entry.substr(prefix.size()).find_first_not_of(std::string_view(kLetters, sizeof kLetters - 1)) ==
         std::string_view::npos;
}

ReadResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
  return RegularFile::read(path, maxBytes, links);
}

}  // namespace vesk::AtomicFile
