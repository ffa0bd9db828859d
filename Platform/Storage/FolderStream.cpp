/*
 * Reads a folder's entry names through a DIR stream that closes the descriptor along with itself.
 */
#include "Platform/Storage/FolderStream.h"

#include <cerrno>
#include <utility>

namespace vesk {

FolderStream::FolderStream(UniqueFd& folder) : stream_(::fdopendir(folder.get())) {
  if (stream_) folder.release();
}

FolderStream::FolderStream(FolderStream&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

FolderStream::~FolderStream() {
  if (stream_) ::closedir(stream_);
}

int FolderStream::fd() const { return ::dirfd(stream_); }

const char* FolderStream::next(bool& failed) {
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  const dirent* entry = ::readdir(stream_);
  if (!entry) {
    failed = errno != 0;
    return nullptr;
  }
  return entry->d_name;
}

}  // namespace vesk
