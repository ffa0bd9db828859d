#include "Core/Cleanup/CleanupProjectMarkerReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/PropertyList.h"
#include "Platform/UniqueFd.h"

namespace vesk::CleanupProjectMarkerReader {
namespace {

constexpr std::int64_t kMaximumSize = 1048576;

[[noreturn]] void fail(CleanupFailure failure) { throw CleanupError(failure); }

}  // namespace

CleanupProjectMarker read(int project) {
  const UniqueFd file(::openat(project, "info.plist", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) fail(CleanupFailure::missing);
    if (errno == ENOTDIR || errno == ELOOP) fail(CleanupFailure::unsafe);
    fail(CleanupFailure::unreadable);
  }
  CleanupStamp first;
  try {
    first = CleanupFiles::stamp(file.get());
  } catch (const CleanupError&) {
    fail(CleanupFailure::unsafe);
  }
  if (!first.isRegularFile() || first.owner != ::geteuid() || first.size < 1 || first.size > kMaximumSize)
    fail(CleanupFailure::unsafe);
  if (CleanupFiles::stamp(project).identity.device != first.identity.device) fail(CleanupFailure::unsafe);

  std::string bytes(static_cast<std::size_t>(first.size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(CleanupFailure::unreadable);
    got += static_cast<std::size_t>(n);
  }
  const auto list = PropertyList::parse(bytes);
  if (!list || !list->isDictionary()) fail(CleanupFailure::unsafe);
  const auto workspace = list->string("WorkspacePath");
  const auto lastAccessed = list->date("LastAccessedDate");
  if (!workspace || !lastAccessed || workspace->empty() || workspace->front() != '/' ||
      workspace->find('\0') != std::string::npos)
    fail(CleanupFailure::unsafe);
  const auto extension = std::filesystem::path(*workspace).extension();
  if (extension != ".xcodeproj" && extension != ".xcworkspace") fail(CleanupFailure::unsafe);
  try {
    if (CleanupFiles::stamp(file.get()) != first) fail(CleanupFailure::changed);
  } catch (const CleanupError&) {
    fail(CleanupFailure::changed);
  }
  return {first, *workspace, *lastAccessed};
}

}  // namespace vesk::CleanupProjectMarkerReader
