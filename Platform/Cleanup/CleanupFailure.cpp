#include "Platform/Cleanup/CleanupFailure.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string_view englishMessage(CleanupFailure failure) {
  switch (failure) {
    case CleanupFailure::missing: return "The item no longer exists. Analyze again.";
    case CleanupFailure::unreadable: return "Some files could not be read. Their folders were left out.";
    case CleanupFailure::unsafe: return "Linked locations, mounted volumes and special files are left out.";
    case CleanupFailure::changed: return "The item changed since analysis and was kept. Analyze again.";
    case CleanupFailure::busy:
      return "Some files are in use, or Xcode, a build tool or an Vesk update is active. Related data is protected.";
    case CleanupFailure::expired: return "This preview is no longer current. Analyze again before cleaning.";
    case CleanupFailure::limit: return "The analysis limit was reached. Some folders were left out.";
    case CleanupFailure::activityUnavailable:
      return "Open files could not be checked. Cleanup is protected until the check is available.";
    case CleanupFailure::sharedLocation:
      return "Preview only: the system does not expose all system and other-account activity in shared /tmp. "
             "Review these files in the file manager.";
    case CleanupFailure::recoveryUnverified:
      return "Cleanup stopped because the recovery location could not be verified. Inspect the interrupted cleanup "
             "folders.";
  }
  return "Some files could not be read. Their folders were left out.";
}

std::string message(CleanupFailure failure) { return localized(englishMessage(failure)); }

const char* CleanupError::what() const noexcept { return englishMessage(failure_).data(); }

}  // namespace vesk
