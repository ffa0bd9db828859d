/*
 * Names the cleanup window's sections in the user's language and builds the list on offer, leaving
 * out the cloud drive's when there is none.
 */
#include "App/Cleanup/CleanupSection.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string title(CleanupSection section) {
  switch (section) {
    case CleanupSection::storage:
      return localized("Disk usage");
    case CleanupSection::history:
      return localized("Disk growth");
    case CleanupSection::caches:
      return localized("Application caches");
    case CleanupSection::cleanup:
      return localized("Cleanup");
    case CleanupSection::iCloud:
      return localized("Cloud drive");
  }
  // Reached only by a value outside the enumerators, since each of the five returns above.
  return {};
}

std::vector<CleanupSection> cleanupSections(bool hasCloudDrive) {
  std::vector<CleanupSection> shown(kCleanupSections.begin(), kCleanupSections.end());
  if (!hasCloudDrive) std::erase(shown, CleanupSection::iCloud);
  return shown;
}

}  // namespace vesk
