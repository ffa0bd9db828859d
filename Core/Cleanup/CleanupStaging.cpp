#include "Core/Cleanup/CleanupStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Cleanup/CleanupNames.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Uuid.h"

namespace vesk {

CleanupStaging::CleanupStaging(int parent, const std::filesystem::path& parentURL)
    : parent_(parent), name_(std::string(CleanupNames::kStagingPrefix) + Uuid::random().text()) {
  if (::mkdirat(parent, name_.c_str(), 0700) != 0) throw CleanupError(CleanupFailure::unreadable);
  fd_ = UniqueFd(::openat(parent, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A folder that cannot be opened stays; the next analysis lists it for the user.
  if (!fd_) throw CleanupError(CleanupFailure::unsafe);
  identity_ = CleanupFiles::stamp(fd_.get()).identity;
  originalURL_ = parentURL / name_;
}

CleanupStaging::~CleanupStaging() {
  if (keep_) return;
  // Only our own folder, and only when empty: a folder that still holds the item stays.
  try {
    const auto stamp = CleanupFiles::stamp(parent_, name_);
    if (stamp.isDirectory() && stamp.identity == identity_) ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
  } catch (const CleanupError&) {
  }
}

bool CleanupStaging::matchesOriginalPath() const {
  try {
    const auto stamp = CleanupFiles::stamp(parent_, name_);
    return stamp.isDirectory() && stamp.identity == identity_;
  } catch (const CleanupError&) {
    return false;
  }
}

}  // namespace vesk
