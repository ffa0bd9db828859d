#include "Core/Cleanup/CleanupStaging.h"

#include "Core/Cleanup/CleanupNames.h"
#include "Platform/Cleanup/CleanupEntries.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Uuid.h"

namespace vesk {

CleanupStaging::CleanupStaging(int parent, const std::filesystem::path& parentURL)
    : parent_(parent), name_(std::string(CleanupNames::kStagingPrefix) + Uuid::random().text()) {
  CleanupEntries::makeDirectory(parent, name_, 0700);
  // A folder that cannot be opened stays; the next analysis lists it for the user.
  try {
    fd_ = CleanupFiles::openSubdirectory(parent, name_);
  } catch (const CleanupError&) {
    throw CleanupError(CleanupFailure::unsafe);
  }
  identity_ = CleanupFiles::stamp(fd_.get()).identity;
  originalURL_ = parentURL / name_;
}

CleanupStaging::~CleanupStaging() {
  if (keep_) return;
  // Only our own folder, and only when empty: a folder that still holds the item stays.
  try {
    const auto stamp = CleanupFiles::stamp(parent_, name_);
    if (stamp.isDirectory() && stamp.identity == identity_) CleanupEntries::removeEmptyDirectory(parent_, name_);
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
