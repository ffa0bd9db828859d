/*
 * Wraps the file-system calls of a clean-up, mostly relative to an open folder's descriptor, so
 * that a path is not looked up again between steps. Opening, reading and makeDirectory() throw a
 * CleanupError; the other helpers hand failure back as false, an empty descriptor or no value, and
 * the caller must check it.
 */
#include "Platform/Cleanup/CleanupEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Platform/Cleanup/CleanupFailure.h"

namespace vesk::CleanupEntries {
namespace {

[[noreturn]] void fail(CleanupFailure failure) { throw CleanupError(failure); }

}  // namespace

UniqueFd openFile(int directory, const std::string& name) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open, and O_NOFOLLOW makes a
  // symbolic link fail with ELOOP, reported as unsafe.
  UniqueFd file(::openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) fail(CleanupFailure::missing);
    if (errno == ENOTDIR || errno == ELOOP) fail(CleanupFailure::unsafe);
    fail(CleanupFailure::unreadable);
  }
  return file;
}

std::string read(int file, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file before `size` bytes also counts as unreadable, so a file that has shrunk is not
    // returned cut short.
    if (n <= 0) fail(CleanupFailure::unreadable);
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The copy shares its file offset with the original, so reading through one moves the other.
UniqueFd duplicate(int descriptor) { return UniqueFd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)); }

UniqueFd openRoot() { return UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

void makeDirectory(int directory, const std::string& name, unsigned mode) {
  if (::mkdirat(directory, name.c_str(), static_cast<mode_t>(mode)) != 0) fail(CleanupFailure::unreadable);
}

bool makeDirectoryIfMissing(int directory, const std::string& name, unsigned mode) {
  // An existing entry counts as success whatever its type, so true does not prove that `name` is a
  // directory.
  return ::mkdirat(directory, name.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

bool restrictToOwner(int folder) { return ::fchmod(folder, 0700) == 0; }

bool removeEmptyDirectory(int directory, const std::string& name) {
  return ::unlinkat(directory, name.c_str(), AT_REMOVEDIR) == 0;
}

bool renameExclusive(int from, const std::string& fromName, int to, const std::string& toName) {
  return ::renameat2(from, fromName.c_str(), to, toName.c_str(), RENAME_NOREPLACE) == 0;
}

std::optional<std::uint64_t> availableSpace(const std::filesystem::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
  // give 4096000 bytes.
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace vesk::CleanupEntries
