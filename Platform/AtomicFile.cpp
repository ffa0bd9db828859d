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

std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes, Links links) {
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
  Fd file{::open(path.c_str(), flags)};
  if (file.fd < 0) return std::nullopt;
  struct stat info{};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::size_t>(info.st_size) > maxBytes) return std::nullopt;
  std::string data;
  data.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    if (data.size() + static_cast<std::size_t>(got) > maxBytes) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

}  // namespace vesk::AtomicFile
