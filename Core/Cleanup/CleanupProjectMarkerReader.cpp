/*
 * Turns an open project folder into a marker, or throws. The info.plist is opened once, and the
 * checks, the read and the closing stamp all go through that descriptor, so a name swapped
 * meanwhile cannot mix two files.
 */
#include "Core/Cleanup/CleanupProjectMarkerReader.h"

#include <filesystem>

#include "Platform/Cleanup/CleanupEntries.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/PropertyList.h"
#include "Platform/UniqueFd.h"
#include "Platform/UserID.h"

namespace vesk::CleanupProjectMarkerReader {
namespace {

constexpr std::int64_t kMaximumSize = 1048576;

[[noreturn]] void fail(CleanupFailure failure) { throw CleanupError(failure); }

}  // namespace

CleanupProjectMarker read(int project) {
  const UniqueFd file = CleanupEntries::openFile(project, "info.plist");
  FileStamp first;
  try {
    first = CleanupFiles::stamp(file.get());
  } catch (const CleanupError&) {
    fail(CleanupFailure::unsafe);
  }
  if (!first.isRegularFile() || first.owner != UserID::effective() || first.size < 1 || first.size > kMaximumSize)
    fail(CleanupFailure::unsafe);
  if (CleanupFiles::stamp(project).identity.device != first.identity.device) fail(CleanupFailure::unsafe);

  // The size is 1 to 1048576 here, so the cast cannot lose or wrap it.
  const std::string bytes = CleanupEntries::read(file.get(), static_cast<std::size_t>(first.size));
  const auto list = PropertyList::parse(bytes);
  if (!list || !list->isDictionary()) fail(CleanupFailure::unsafe);
  const auto workspace = list->string("WorkspacePath");
  const auto lastAccessed = list->date("LastAccessedDate");
  // An embedded zero would end the path early in a C call.
  if (!workspace || !lastAccessed || workspace->empty() || workspace->front() != '/' ||
      workspace->find('\0') != std::string::npos)
    fail(CleanupFailure::unsafe);
  // Only the last component counts: "/a/App.xcodeproj/" has an empty extension and is refused.
  const auto extension = std::filesystem::path(*workspace).extension();
  if (extension != ".xcodeproj" && extension != ".xcworkspace") fail(CleanupFailure::unsafe);
  // A failed stamp and a differing one both reach the caller as changed.
  try {
    if (CleanupFiles::stamp(file.get()) != first) fail(CleanupFailure::changed);
  } catch (const CleanupError&) {
    fail(CleanupFailure::changed);
  }
  return {first, *workspace, *lastAccessed};
}

}  // namespace vesk::CleanupProjectMarkerReader
