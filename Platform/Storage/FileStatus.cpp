/*
 * Wraps fstat and fstatat as yes-or-no calls that leave errno as the system call set it.
 */
#include "Platform/Storage/FileStatus.h"

#include <fcntl.h>

namespace vesk::FileStatus {

bool of(int descriptor, struct stat& status) { return ::fstat(descriptor, &status) == 0; }

bool at(int folder, const char* name, struct stat& status) {
  return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace vesk::FileStatus
