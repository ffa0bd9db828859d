#include "Platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vesk::AtomicFile {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

struct Fd {
  int fd = -1;
  ~Fd() { if (fd >= 0) ::close(fd); }
};

}  // namespace

void write(const std::filesystem::path& target, std::string_view bytes, mode_t mode, bool durable) {
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  Fd file{mkostemp(pattern.data(), O_CLOEXEC)};
  if (file.fd < 0) fail("cannot create temporary file for", target);
  const std::filesystem::path temporary = pattern;
  auto cleanUp = [&] { ::unlink(temporary.c_str()); };

  if (fchmod(file.fd, mode) != 0) { int e = errno; cleanUp(); errno = e; fail("cannot set mode of", target); }
  const char* cursor = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(file.fd, cursor, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int e = errno; cleanUp(); errno = e; fail("cannot write", target);
    }
    cursor += written;
    left -= static_cast<std::size_t>(written);
  }
  if (durable && fsync(file.fd) != 0) { int e = errno; cleanUp(); errno = e; fail("cannot sync", target); }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) { int e = errno; cleanUp(); errno = e; fail("cannot replace", target); }
}

ReadResult<std::string> read(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
  return RegularFile::read(path, maxBytes, links);
}

}  // namespace vesk::AtomicFile
