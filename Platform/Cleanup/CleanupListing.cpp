/*
 * Reads folder entries one by one; a failed constructor leaves no stream, so test the object
 * before calling next.
 */
#include "Platform/Cleanup/CleanupListing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk {

CleanupListing::CleanupListing(int folder) {
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  stream_ = ::fdopendir(copy);
  // On success the stream owns the copy and closedir closes it.
  if (!stream_) ::close(copy);
}

CleanupListing::~CleanupListing() {
  if (stream_) ::closedir(stream_);
}

std::optional<std::string> CleanupListing::next(bool& failed) {
  // readdir returns null at the end and on error; only errno, cleared first, tells them apart.
  errno = 0;
  const dirent* entry = ::readdir(stream_);
  if (!entry) {
    failed = errno != 0;
    return std::nullopt;
  }
  return std::string(entry->d_name, ::strnlen(entry->d_name, 256));
}

}  // namespace vesk
