/*
 * Decides from running processes or the updater's lock whether an item must be left alone.
 */
#include "Core/Cleanup/CleanupActivity.h"

#include <set>
#include <string>

#include "Platform/Cleanup/CleanupProcessReader.h"

namespace vesk::CleanupActivity {

bool buildToolRuns(const std::optional<std::vector<std::string>>& executableNames) {
  static const std::set<std::string, std::less<>> kBuildTools = {
      "Xcode", "xcodebuild", "XCBBuildService", "swift-frontend", "swiftc", "clang", "clang++",
      "SourceKitService", "sourcekit-lsp", "actool", "ibtool"};
  // A list that could not be read counts as a running tool.
  if (!executableNames) return true;
  for (const auto& name : *executableNames)
    if (kBuildTools.contains(name)) return true;
  return false;
}

bool isProtected(const MoveLock& moveLock, CleanupCategory category, const std::filesystem::path& item) {
  switch (category) {
    case CleanupCategory::updates: return moveLock.isUpdateFolder(item);
    // The process list is read anew on each call, so a tool started during a scan can still be
    // noticed.
    case CleanupCategory::xcode: return buildToolRuns(CleanupProcessReader().allExecutableNames());
    case CleanupCategory::temporary:
    case CleanupCategory::caches:
    case CleanupCategory::logs: return false;
  }
  // Reached only by a value outside the enumeration, which counts as protected.
  return true;
}

}  // namespace vesk::CleanupActivity
