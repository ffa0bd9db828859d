/*
 * Reads the volume's totals, then walks the configured folders one after another and turns each
 * into a row. For each location scan works out a path, an anchor and a deadline; measure does the
 * walk, depth first, with a stack of open folder streams instead of recursion. One set of device
 * and inode pairs is shared by all walks of a scan, so the order of the locations decides which
 * row gets the bytes of a file with several links. live builds a ready configuration; a service
 * put together by hand must set its clock before scan, which calls it for the deadlines.
 */
#include "Core/Storage/StorageOverviewService.h"


#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "Core/Storage/StorageBlocks.h"
#include "Core/Storage/StoragePaths.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Storage/FileStatus.h"
#include "Platform/Storage/FolderStream.h"
#include "Platform/Storage/FolderWalk.h"
#include "Platform/Storage/StandardFolders.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

using Reason = StorageOverviewPartialReason;
using Status = StorageOverviewStatus;
using Identity = std::pair<dev_t, ino_t>;

// The measured folder is depth 0, so folders down to depth 64 are read and at most 65 streams are
// open at once.
constexpr int kMaximumDepth = 64;

struct Measurement {
  uint64_t bytes = 0;
  int64_t entries = 0;
  Status status = Status::unavailable;
  StorageOverviewPartialReasons reasons;
};

struct Frame {
  FolderStream stream;
  int depth;
};

// Infinite, NaN and negative budgets all become 0, so the walk stops at its first deadline check.
// The cap of 1e9 seconds is 1e18 ns, which still fits a signed 64-bit count (about 9.2e18).
Clock::Instant after(Clock::Instant from, double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  return from + std::chrono::duration_cast<Clock::Instant>(std::chrono::duration<double>(std::min(seconds, 1e9)));
}

// A folder that cannot be reached below its anchor gives zero sizes and no reasons. Once the walk
// runs, a problem with one entry only adds a reason, while the entry and time limits end the walk
// and keep the sums so far. The measured folder's own blocks are not in the sum, only those of
// what it holds.
Measurement measure(const StorageOverviewService& service, const std::string& path, const std::string& anchor,
                    std::set<Identity>& identities, Clock::Instant deadline, const std::stop_token& stop) {
  if (!StoragePaths::isWithin(path, anchor)) return {};
  UniqueFd folder;
  try {
    // The descent keeps every folder below the anchor on the anchor's device, so a folder
    // reached through a mount point is never measured.
    folder = CleanupFiles::openDirectory(path, anchor);
  } catch (const CleanupError& error) {
    return {0, 0, error.failure() == CleanupFailure::missing ? Status::missing : Status::unavailable, {}};
  }
  struct stat root {};
  if (!FileStatus::of(folder.get(), root)) return {};
  FolderStream stream(folder);
  // The folder was opened but cannot be listed, so the row is partial with a reason rather than
  // unavailable.
  if (!stream) return {0, 0, Status::partial, {Reason::inaccessible}};
  const dev_t device = root.st_dev;

  Measurement result;
  int64_t visited = 0;
  std::vector<Frame> frames;
  frames.push_back({std::move(stream), 0});
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (stop.stop_requested()) throw ProcessRunner::CancellationError();
    // Entries skipped further down count as visited too, so this bounds the work done, not the
    // entries reported. With a limit of 3, a folder of exactly three files stops here on the next
    // pass and is partial.
    if (visited >= service.maximumEntriesPerLocation) {
      result.reasons.insert(Reason::entryLimit);
      break;
    }
    if (service.clock() >= deadline) {
      result.reasons.insert(Reason::timeLimit);
      break;
    }
    bool failed = false;
    const char* name = frame.stream.next(failed);
    if (!name) {
      if (failed) result.reasons.insert(Reason::inaccessible);
      // A null name means the end of the folder or a read error; either way only this folder is
      // finished and the walk resumes in its parent. The pop leaves `frame` dangling, so the loop
      // must start over at once.
      frames.pop_back();
      continue;
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const int fd = frame.stream.fd();
    struct stat status {};
    const bool examined = FileStatus::at(fd, name, status);
    ++visited;
    if (!examined) {
      result.reasons.insert(Reason::inaccessible);
      continue;
    }
    if (status.st_dev != device) {
      result.reasons.insert(Reason::excludedLinkOrMount);
      continue;
    }
    // A link makes the result partial but is not skipped: it still counts as an entry below and
    // adds no bytes.
    if (S_ISLNK(status.st_mode)) result.reasons.insert(Reason::excludedLinkOrMount);
    std::optional<Frame> child;
    if (S_ISDIR(status.st_mode)) {
      if (frame.depth >= kMaximumDepth) {
        result.reasons.insert(Reason::depthLimit);
        continue;
      }
      UniqueFd opened = FolderWalk::openFolder(fd, name);
      struct stat check {};
      if (!opened || !FileStatus::of(opened.get(), check)) {
        result.reasons.insert(Reason::inaccessible);
        continue;
      }
      // The name may have been given to another folder between reading its status and opening it;
      // only the same device and inode may be entered.
      if (check.st_dev != device || check.st_ino != status.st_ino) {
        result.reasons.insert(Reason::changedMetadata);
        continue;
      }
      FolderStream childStream(opened);
      if (!childStream) {
        result.reasons.insert(Reason::inaccessible);
        continue;
      }
      child.emplace(Frame{std::move(childStream), frame.depth + 1});
    }
    // Placed after the folder checks, so a subfolder that was not entered adds neither an entry
    // nor bytes.
    ++result.entries;
    // A file of 8 blocks with two names adds two entries but its 4096 bytes only once, because the
    // second insert finds the pair present. Sockets, pipes and devices are entries without bytes.
    if ((S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) && identities.insert({device, status.st_ino}).second)
      result.bytes = StorageBlocks::saturatingAdd(result.bytes, StorageBlocks::bytes(status.st_blocks));
    // Pushed last because growing the vector can move its elements and invalidate `frame`.
    if (child) frames.push_back(std::move(*child));
  }
  result.status = result.reasons.empty() ? Status::complete : Status::partial;
  return result;
}

}  // namespace

StorageOverviewService::VolumeError::VolumeError(int errorCode)
    : std::runtime_error(std::strerror(errorCode)), code(errorCode) {}

StorageOverview StorageOverviewService::scan(std::stop_token stop) const {
  if (stop.stop_requested()) throw ProcessRunner::CancellationError();
  const auto totals = VolumeInfo::totals(volumeURL);
  if (!totals.totals) throw VolumeError(totals.error);
  StorageOverview overview;
  // As df counts them, like the disk item: root's reserved blocks are not the user's capacity.
  overview.totalBytes = totals.totals->userCapacity();
  overview.availableBytes = totals.totals->available;
  overview.usedBytes = totals.totals->used();
  overview.volumeName = VolumeInfo::name(volumeURL).value_or(volumeURL.string());

  const Clock::Instant overallDeadline = after(clock(), overallTimeBudget);
  std::set<Identity> identities;
  std::vector<std::string> measured;
  for (const StorageOverviewLocation& location : locations) {
    if (stop.stop_requested()) throw ProcessRunner::CancellationError();
    StorageOverviewRow row{location.id, location.title, location.url, 0, 0, Status::unavailable, {}};
    if (location.url.empty()) {
      // A standard folder this system does not have.
      row.status = Status::missing;
      overview.rows.push_back(std::move(row));
      continue;
    }
    const std::string path = StoragePaths::canonical(StoragePaths::standardized(location.url));
    bool skipped = path.empty() || path.front() != '/';
    // After "/home/a/Docs" has been taken, "/home/a/Docs/Music" is skipped, and so is "/home/a";
    // the row keeps its initial unavailable status. A path is remembered before it is measured, so
    // it blocks later overlaps even if it fails to open.
    for (const std::string& earlier : measured) skipped = skipped || StoragePaths::overlaps(path, earlier);
    if (skipped) {
      overview.rows.push_back(std::move(row));
      continue;
    }
    measured.push_back(path);
    // The overall budget shortens late locations: with the defaults, one that starts 43 s in gets
    // 2 s instead of 4.
    const Clock::Instant deadline = std::min(overallDeadline, after(clock(), perLocationTimeBudget));
    const std::string anchor =
        StoragePaths::canonical(StoragePaths::standardized(location.anchorURL.value_or(volumeURL)));
    Measurement result = measure(*this, path, anchor, identities, deadline, stop);
    row.allocatedBytes = result.bytes;
    row.entryCount = result.entries;
    row.status = result.status;
    row.partialReasons = std::move(result.reasons);
    overview.rows.push_back(std::move(row));
  }
  return overview;
}

}  // namespace vesk

namespace vesk {
namespace {

// An XDG folder below the unresolved home is moved onto the resolved home, so a home reached
// through a link (/home → /var/home) still opens without following one.
std::filesystem::path rebased(const std::filesystem::path& folder, const std::string& home,
                              const std::filesystem::path& resolvedHome) {
  const std::string path = StoragePaths::standardized(folder);
  // With home "/home/ann", "/home/ann/.cache" is cut at index 10 and ".cache" is put below the
  // resolved home. The min keeps substr from throwing when the path is the home folder itself.
  if (StoragePaths::isWithin(path, home)) return resolvedHome / path.substr(std::min(path.size(), home.size() + 1));
  return path;
}

}  // namespace

StorageOverviewService StorageOverviewService::live() {
  const std::string home = StoragePaths::standardized(Paths::home());
  const std::filesystem::path resolved = Paths::canonical(home).value_or(home);
  const std::string resolvedHome = resolved.string();
  auto location = [&](std::string id, const char* title, const std::filesystem::path& folder) {
    StorageOverviewLocation entry{std::move(id), localized(title), rebased(folder, home, resolved), std::nullopt};
    // Folders outside the home folder are their own anchor.
    const std::string path = StoragePaths::standardized(entry.url);
    // measure rejects a path outside its anchor, so a folder elsewhere could not be measured with
    // the home folder as anchor.
    if (!StoragePaths::isWithin(path, resolvedHome)) entry.anchorURL = entry.url;
    else entry.anchorURL = resolved;
    return entry;
  };
  StorageOverviewService service;
  service.volumeURL = resolved;
  // The order matters to scan: of two overlapping folders only the earlier one is measured.
  service.locations = {
      location("caches", "Caches", Paths::cacheHome()),
      location("logs", "Logs", Paths::stateHome()),
      location("downloads", "Downloads", StandardFolders::userFolder("DOWNLOAD", "Downloads")),
      location("documents", "Documents", StandardFolders::userFolder("DOCUMENTS", "Documents")),
      location("desktop", "Desktop", StandardFolders::userFolder("DESKTOP", "Desktop")),
      location("pictures", "Pictures", StandardFolders::userFolder("PICTURES", "Pictures")),
      location("movies", "Videos", StandardFolders::userFolder("VIDEOS", "Videos")),
      location("music", "Music", StandardFolders::userFolder("MUSIC", "Music")),
  };
  service.clock = [] { return SystemClock().monotonic(); };
  return service;
}

}  // namespace vesk
