/*
 * Builds a stamp from a stat answer and reads the object's type and owner back out of it.
 */
#include "Platform/FileStamp.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

FileStamp FileStamp::of(const struct stat& status) {
  // created and flags keep their zero defaults, so this stamp differs from one of the same object
  // that carries a birth time.
  FileStamp stamp;
  stamp.identity = {status.st_dev, status.st_ino};
  stamp.mode = status.st_mode;
  stamp.owner = status.st_uid;
  stamp.links = status.st_nlink;
  stamp.size = status.st_size;
  stamp.modified = {status.st_mtim.tv_sec, static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
  stamp.changed = {status.st_ctim.tv_sec, static_cast<std::uint32_t>(status.st_ctim.tv_nsec)};
  return stamp;
}

bool FileStamp::sameExceptChange(const FileStamp& other) const {
  // Levelling one field in a copy and using the full comparison keeps fields added later in the
  // check.
  FileStamp copy = other;
  copy.changed = changed;
  return *this == copy;
}

bool FileStamp::isDirectory() const { return S_ISDIR(mode); }
bool FileStamp::isRegularFile() const { return S_ISREG(mode); }
bool FileStamp::isSymbolicLink() const { return S_ISLNK(mode); }
bool FileStamp::isSameKind(const FileStamp& other) const { return (mode & S_IFMT) == (other.mode & S_IFMT); }
bool FileStamp::ownedByRootOrUser() const { return owner == 0 || owner == ::geteuid(); }

}  // namespace vesk
