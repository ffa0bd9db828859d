/*
 * Walks the cloud-drive folder depth-first on a stack of open folder streams, adding to one
 * summary as it goes. Each regular file is stated through its open folder, then looked up again
 * from "/" before and after its cloud status is read, so that path-based status and the counted
 * inode belong together. Folders that cannot be entered or read, and files that fail these checks,
 * turn the result partial instead of ending the walk. Cancellation throws and drops the counts,
 * while the entry and time limits return what was gathered so far.
 */
#include "Core/Storage/ICloudStorageService.h"


#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "Core/Storage/ICloudItemClassification.h"
#include "Core/Storage/StorageBlocks.h"
#include "Core/Storage/StoragePaths.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Storage/FileStatus.h"
#include "Platform/Storage/FolderStream.h"
#include "Platform/Storage/FolderWalk.h"
#include "Platform/UserID.h"

namespace vesk {
namespace {


// One open folder on the walk's stack. The stream keeps its place in the listing while subfolders
// are walked, and the root has depth 0.
struct Frame {
  FolderStream stream;
  std::filesystem::path url;
  int depth;
};

// The file's parent opened again from "/", staying on the scan's device from the anchor down.
UniqueFd openPublicParent(const std::filesystem::path& url, const std::string& anchor, dev_t device) {
  const std::string parent = StoragePaths::canonical(StoragePaths::standardized(url.parent_path()));
  // The check runs on the canonical forms, since a textual prefix means nothing while ".." parts
  // remain. This failure and those below give an empty descriptor, which the caller treats as no
  // match.
  if (!StoragePaths::isWithin(parent, anchor)) return {};
  try {
    UniqueFd fd = CleanupFiles::openDirectory(parent, anchor);
    struct stat status {};
    if (!FileStatus::of(fd.get(), status) || status.st_dev != device) return {};
    return fd;
  } catch (const CleanupError&) {
    return {};
  }
}

// The file seen through its public parent: the parent must be the walked folder and the file
// must match `expected`; its fresh stat otherwise.
std::optional<struct stat> recheck(const std::filesystem::path& url, const std::string& anchor, dev_t device,
                                   const struct stat& folder, const std::string& name, const FileStamp& expected) {
  UniqueFd parent = openPublicParent(url, anchor, device);
  if (!parent) return std::nullopt;
  struct stat parentStatus {}, entry {};
  if (!FileStatus::of(parent.get(), parentStatus) || !FileStatus::at(parent.get(), name.c_str(), entry))
    return std::nullopt;
  // Matching the name and stamp is not enough: the path must still lead to the very folder the
  // walk holds open, or a moved or swapped folder would go unnoticed.
  if (parentStatus.st_dev != folder.st_dev || parentStatus.st_ino != folder.st_ino) return std::nullopt;
  if (!(FileStamp::of(entry) == expected)) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<ICloudItemMetadata> ICloudStorageService::readFreshMetadata(const std::filesystem::path&) {
  return std::nullopt;
}

// Leaves `rootURL` empty, so `scan` returns missing before it calls a clock or `metadata`. A
// service with a root needs `clock`, `now` and `metadata` set, as calling an empty std::function
// throws.
ICloudStorageService ICloudStorageService::live() {
  ICloudStorageService service;
  service.anchorURL = Paths::home();
  service.clock = [] { return SystemClock().monotonic(); };
  service.now = [] { return SystemClock().now(); };
  service.metadata = readFreshMetadata;
  return service;
}

ICloudStorageSummary ICloudStorageService::scan(std::stop_token stop) const {
  if (stop.stop_requested()) throw ProcessRunner::CancellationError();
  ICloudStorageSummary summary;
  summary.rootURL = rootURL;
  if (rootURL.empty()) {
    summary.status = ICloudStorageStatus::missing;
    return summary;
  }
  const std::string root = StoragePaths::canonical(StoragePaths::standardized(rootURL));
  const std::string anchor = StoragePaths::canonical(StoragePaths::standardized(anchorURL));
  // A relative path or a root outside the anchor returns the summary's default status,
  // unavailable.
  if (root.front() != '/' || anchor.front() != '/' || !StoragePaths::isWithin(root, anchor)) return summary;
  UniqueFd rootFd;
  try {
    rootFd = CleanupFiles::openDirectory(root, anchor);
  } catch (const CleanupError& error) {
    if (error.failure() == CleanupFailure::missing) summary.status = ICloudStorageStatus::missing;
    return summary;
  }
  struct stat rootStatus {};
  if (!FileStatus::of(rootFd.get(), rootStatus)) return summary;
  const dev_t device = rootStatus.st_dev;

  // NaN, infinite, zero and negative budgets become 0, so the first check in the loop already ends
  // the scan as partial. The cap of 1e9 seconds is 1e18 ns, which still fits a signed 64-bit count
  // (about 9.2e18).
  double budget = std::isfinite(timeBudget) && timeBudget > 0 ? std::min(timeBudget, 1e9) : 0;
  const Clock::Instant deadline =
      clock() + std::chrono::duration_cast<Clock::Instant>(std::chrono::duration<double>(budget));
  FolderStream stream(rootFd);
  if (!stream) {
    summary.status = ICloudStorageStatus::partial;
    return summary;
  }
  std::set<std::pair<dev_t, ino_t>> identities;
  bool incomplete = false;
  int64_t visited = 0;
  std::vector<Frame> frames;
  frames.push_back({std::move(stream), rootURL, 0});
  // For a file whose identity could not be proved: it counts as unknown and also makes the scan
  // partial. A file that `classify` calls unknown adds to the count alone.
  auto reject = [&] {
    ++summary.unknownCount;
    incomplete = true;
  };
  while (!frames.empty()) {
    // This reference dies when `frames` grows or shrinks, so each push or pop below is followed at
    // once by `continue`.
    Frame& frame = frames.back();
    if (stop.stop_requested()) throw ProcessRunner::CancellationError();
    if (visited >= maximumEntries || clock() >= deadline) {
      summary.status = ICloudStorageStatus::partial;
      return summary;
    }
    bool failed = false;
    // Null means the end of the listing or a read error, and `failed` tells them apart. Either way
    // the folder is popped and its parent resumes where it stopped.
    const char* entry = frame.stream.next(failed);
    if (!entry) {
      if (failed) incomplete = true;
      frames.pop_back();
      continue;
    }
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
    const int fd = frame.stream.fd();
    const std::string name = entry;
    struct stat status {};
    const bool examined = FileStatus::at(fd, name.c_str(), status);
    // Counted before the checks, so entries that cannot be examined also use up `maximumEntries`;
    // "." and ".." do not.
    ++visited;
    if (!examined || status.st_dev != device) {
      incomplete = true;
      continue;
    }
    const std::filesystem::path url = frame.url / name;
    if (S_ISDIR(status.st_mode)) {
      // With a limit of 64, files in a folder at depth 64 are still counted, but its subfolders
      // are not entered.
      if (frame.depth >= maximumDepth) {
        incomplete = true;
        continue;
      }
      UniqueFd child = FolderWalk::openFolder(fd, name.c_str());
      struct stat opened {};
      // The name may have come to mean another folder between the stat and the opening, so device
      // and inode must agree before the walk descends.
      const bool same = child && FileStatus::of(child.get(), opened) && opened.st_dev == status.st_dev &&
                        opened.st_ino == status.st_ino;
      UniqueFd none;
      FolderStream childStream(same ? child : none);
      if (!childStream) {
        incomplete = true;
        continue;
      }
      const int depth = frame.depth + 1;
      frames.push_back({std::move(childStream), url, depth});
      continue;
    }
    // Links, sockets and other special files are passed over without making the scan partial.
    if (!S_ISREG(status.st_mode)) continue;

    // Another hard link to a file already counted would add the same blocks twice. Identities are
    // stored after the second recheck, so a file rejected under one name can still count under
    // another.
    if (identities.contains({status.st_dev, status.st_ino})) continue;
    struct stat folder {};
    if (!FileStatus::of(fd, folder)) {
      reject();
      continue;
    }
    const FileStamp walked = FileStamp::of(status);
    if (!recheck(url, anchor, device, folder, name, walked)) {
      reject();
      continue;
    }
    const std::optional<ICloudItemMetadata> cloud = metadata(url);
    // `metadata` goes by path and could have read a different file put there meanwhile. An
    // unchanged stamp on both sides ties its answer to this file, and sizes come from this later
    // stat.
    const std::optional<struct stat> second = recheck(url, anchor, device, folder, name, walked);
    if (!second) {
      reject();
      continue;
    }
    identities.insert({second->st_dev, second->st_ino});
    const uint64_t bytes = StorageBlocks::bytes(second->st_blocks);
    const FileStamp stamp = FileStamp::of(*second);
    switch (ICloudItems::classify(cloud, bytes, stamp.flags)) {
      case ICloudItemClassification::confirmedLocal:
        ++summary.confirmedLocalCount;
        summary.confirmedLocalAllocatedBytes = StorageBlocks::saturatingAdd(summary.confirmedLocalAllocatedBytes, bytes);
        // The first eligible files in walk order are kept, not the largest; later ones still count
        // in the totals. A file with a second hard link is left out because removing one name
        // frees no blocks.
        if (summary.candidates.size() < maximumCandidates && second->st_uid == UserID::effective() && second->st_nlink == 1)
          summary.candidates.push_back({url, bytes, ICloudCandidateSnapshot{stamp, folder.st_dev, folder.st_ino, now()}});
        break;
      case ICloudItemClassification::cloudOnly: ++summary.cloudOnlyCount; break;
      case ICloudItemClassification::unknown: ++summary.unknownCount; break;
    }
  }
  summary.status = incomplete ? ICloudStorageStatus::partial : ICloudStorageStatus::complete;
  return summary;
}

}  // namespace vesk
