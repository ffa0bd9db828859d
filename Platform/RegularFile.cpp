/*
 * Opens a path without blocking, checks through the descriptor that it is a regular file, and
 * reads it by position. Both kinds of open end in adopt(), which either closes the descriptor or
 * hands it to a RegularFile that closes it once. The status taken there is kept and later gives
 * readAll() the size to expect. Failures come back as ReadFailure values, carrying errno where a
 * system call failed.
 */
#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {
namespace {

// O_NONBLOCK has no effect on reads from a regular file, so it need not be cleared once the type
// is known.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int flagsFor(RegularFile::Links links) { return kOpenFlags | (links == RegularFile::Links::refuse ? O_NOFOLLOW : 0); }

ReadFailure openFailure(int error) {
  // ENOTDIR means that something on the way is not a folder, so nothing can exist at the path
  // either.
  if (error == ENOENT || error == ENOTDIR) return {ReadFailure::Kind::missing, error};
  // O_NOFOLLOW on a link; O_NONBLOCK on a FIFO or device that is not ready.
  if (error == ELOOP || error == ENXIO || error == EWOULDBLOCK) return {ReadFailure::Kind::notRegularFile, error};
  return {ReadFailure::Kind::ioError, error};
}

}  // namespace

ReadResult<RegularFile> RegularFile::adopt(int fd) {
  // errno still belongs to the open call, because its result is passed straight in.
  if (fd < 0) return openFailure(errno);
  struct stat info{};
  if (fstat(fd, &info) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    return ReadFailure{ReadFailure::Kind::ioError, error};
  }
  // Asked of the descriptor, because the path could name another file by now.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return ReadFailure{ReadFailure::Kind::notRegularFile, 0};
  }
  return RegularFile(fd, info);
}

ReadResult<RegularFile> RegularFile::open(const std::filesystem::path& path, Links links) {
  return adopt(::open(path.c_str(), flagsFor(links)));
}

ReadResult<RegularFile> RegularFile::openAt(int folder, const std::filesystem::path& name, Links links) {
  return openAt(folder, name.c_str(), links);
}

ReadResult<RegularFile> RegularFile::openAt(int folder, const char* name, Links links) {
  return adopt(::openat(folder, name, flagsFor(links)));
}

ReadResult<std::string> RegularFile::read(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
  auto file = open(path, links);
  if (!file) return file.failure();
  return file->readAll(maxBytes);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), status_(other.status_) { other.fd_ = -1; }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    status_ = other.status_;
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

long RegularFile::readAt(char* buffer, std::size_t size, std::size_t offset) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

// Joins short reads until the limit or the end is reached. With a limit of 4096 and a file of 100
// bytes, the first read gives 100, the second gives 0, and the string is cut to 100.
ReadResult<std::string> RegularFile::readStart(std::size_t maxBytes) const {
  std::string data(maxBytes, '\0');
  std::size_t have = 0;
  while (have < maxBytes) {
    const long got = readAt(data.data() + have, maxBytes - have, have);
    if (got < 0) return ReadFailure{ReadFailure::Kind::ioError, errno};
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  data.resize(have);
  return data;
}

// The size of the data so far is also the next offset. A file of 20,000 bytes takes reads of
// 16,384 and 3,616 and stops there; one of exactly 16,384 needs a second read that returns 0, as
// its first was not short.
ReadResult<std::string> RegularFile::readAll(std::size_t maxBytes) const {
  // Refuses by the size at opening before reading anything; the check in the loop catches growth
  // since then.
  if (static_cast<std::size_t>(status_.st_size) > maxBytes) return ReadFailure{ReadFailure::Kind::tooLarge, 0};
  std::string data;
  data.reserve(static_cast<std::size_t>(status_.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(data.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadFailure{ReadFailure::Kind::ioError, errno};
    }
    if (got == 0) break;
    if (data.size() + static_cast<std::size_t>(got) > maxBytes) return ReadFailure{ReadFailure::Kind::tooLarge, 0};
    data.append(buffer, static_cast<std::size_t>(got));
    // A short read that reaches the size the file had when opened is its end: no second call
    // to hear it (the session records alone are 20,000 such files for some users).
    if (static_cast<std::size_t>(got) < sizeof buffer && data.size() == static_cast<std::size_t>(status_.st_size)) break;
  }
  return data;
}

}  // namespace vesk
