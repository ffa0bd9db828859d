#include "Platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

ReadResult<Folder> Folder::adopt(int fd) {
  if (fd >= 0) return Folder(fd);
  const int error = errno;
  if (error == ENOENT) return ReadFailure{ReadFailure::Kind::missing, error};
  if (error == ELOOP || error == ENOTDIR) return ReadFailure{ReadFailure::Kind::notRegularFile, error};
  return ReadFailure{ReadFailure::Kind::ioError, error};
}

ReadResult<Folder> Folder::open(const std::filesystem::path& path, RegularFile::Links links) {
  const int flags = links == RegularFile::Links::follow ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags;
  return adopt(::open(path.c_str(), flags));
}

ReadResult<Folder> Folder::subfolder(const std::string& name) const { return adopt(::openat(fd_, name.c_str(), kFolderFlags)); }

ReadResult<Folder> Folder::makeSubfolder(const std::string& name, mode_t mode) const {
  // mkdirat never follows a link in the last component: whatever is in the way stays, and the
  // open below refuses it.
  if (::mkdirat(fd_, name.c_str(), mode) != 0 && errno != EEXIST) return ReadFailure{ReadFailure::Kind::ioError, errno};
  return subfolder(name);
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> result;
  // fdopendir takes the descriptor over, and a listing must start at the beginning: use a fresh
  // open of the same folder rather than a dup, which would share the read position.
  const int listing = ::openat(fd_, ".", kFolderFlags);
  if (listing < 0) return result;
  DIR* folder = ::fdopendir(listing);
  if (!folder) {
    ::close(listing);
    return result;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") result.emplace_back(name);
  }
  ::closedir(folder);
  return result;
}

ReadResult<RegularFile> Folder::openFile(const std::string& name, RegularFile::Links links) const {
  return RegularFile::openAt(fd_, name.c_str(), links);
}

std::optional<struct stat> Folder::entryStatus(const std::string& name) const {
  struct stat info{};
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

bool Folder::remove(const std::string& name) const { return ::unlinkat(fd_, name.c_str(), 0) == 0; }

}  // namespace vesk
