#include "Core/Storage/ICloudStorageService.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace vesk {
namespace {


struct Frame {
  DIR* stream;
  std::filesystem::path url;
  int depth;
  Frame(DIR* s, std::filesystem::path u, int d) : stream(s), url(std::move(u)), depth(d) {}
  Frame(Frame&& other) noexcept : stream(std::exchange(other.stream, nullptr)), url(std::move(other.url)), depth(other.depth) {}
  Frame& operator=(Frame&&) = delete;
  ~Frame() {
    if (stream) ::closedir(stream);
  }
};

// The file's parent opened again from "/", staying on the scan's device from the anchor down.
UniqueFd openPublicParent(const std::filesystem::path& url, const std::string& anchor, dev_t device) {
  const std::string parent = StoragePaths::canonical(StoragePaths::standardized(url.parent_path()));
  if (!StoragePaths::isWithin(parent, anchor)) return {};
  try {
    UniqueFd fd = CleanupFiles::openDirectory(parent, anchor);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || status.st_dev != device) return {};
    return fd;
  } catch (const CleanupError&) {
    return {};
  }
}

// The file seen through its public parent: the parent must be the walked folder and the file
// must match `expected`; its fresh stat otherwise.
std::optional<struct stat> recheck(const std::filesystem::path& url, const std::string& anchor, dev_t device,
                                   const struct stat& folder, const std::string& name, const ICloudFileStamp& expected) {
  UniqueFd parent = openPublicParent(url, anchor, device);
  if (!parent) return std::nullopt;
  struct stat parentStatus {}, entry {};
  if (::fstat(parent.get(), &parentStatus) != 0 || ::fstatat(parent.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  if (parentStatus.st_dev != folder.st_dev || parentStatus.st_ino != folder.st_ino) return std::nullopt;
  if (!(ICloudFileStamp::of(entry) == expected)) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<ICloudItemMetadata> ICloudStorageService::readFreshMetadata(const std::filesystem::path&) {
  return std::nullopt;
}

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
  if (root.front() != '/' || anchor.front() != '/' || !StoragePaths::isWithin(root, anchor)) return summary;
  UniqueFd rootFd;
  try {
    rootFd = CleanupFiles::openDirectory(root, anchor);
  } catch (const CleanupError& error) {
    if (error.failure() == CleanupFailure::missing) summary.status = ICloudStorageStatus::missing;
    return summary;
  }
  struct stat rootStatus {};
  if (::fstat(rootFd.get(), &rootStatus) != 0) return summary;
  const dev_t device = rootStatus.st_dev;

  double budget = std::isfinite(timeBudget) && timeBudget > 0 ? std::min(timeBudget, 1e9) : 0;
  const Clock::Instant deadline =
      clock() + std::chrono::duration_cast<Clock::Instant>(std::chrono::duration<double>(budget));
  DIR* stream = ::fdopendir(rootFd.get());
  if (!stream) {
    summary.status = ICloudStorageStatus::partial;
    return summary;
  }
  rootFd.release();
  std::set<std::pair<dev_t, ino_t>> identities;
  bool incomplete = false;
  int64_t visited = 0;
  std::vector<Frame> frames;
  frames.emplace_back(stream, rootURL, 0);
  auto reject = [&] {
    ++summary.unknownCount;
    incomplete = true;
  };
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (stop.stop_requested()) throw ProcessRunner::CancellationError();
    if (visited >= maximumEntries || clock() >= deadline) {
      summary.status = ICloudStorageStatus::partial;
      return summary;
    }
    errno = 0;
    const dirent* entry = ::readdir(frame.stream);
    if (!entry) {
      if (errno != 0) incomplete = true;
      frames.pop_back();
      continue;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const int fd = ::dirfd(frame.stream);
    const std::string name = entry->d_name;
    struct stat status {};
    const bool examined = ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    ++visited;
    if (!examined || status.st_dev != device) {
      incomplete = true;
      continue;
    }
    const std::filesystem::path url = frame.url / name;
    if (S_ISDIR(status.st_mode)) {
      if (frame.depth >= maximumDepth) {
        incomplete = true;
        continue;
      }
      UniqueFd child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
      struct stat opened {};
      DIR* childStream = nullptr;
      if (child && ::fstat(child.get(), &opened) == 0 && opened.st_dev == status.st_dev && opened.st_ino == status.st_ino)
        childStream = ::fdopendir(child.get());
      if (!childStream) {
        incomplete = true;
        continue;
      }
      child.release();
      const int depth = frame.depth + 1;
      frames.emplace_back(childStream, url, depth);
      continue;
    }
    if (!S_ISREG(status.st_mode)) continue;

    if (identities.contains({status.st_dev, status.st_ino})) continue;
    struct stat folder {};
    if (::fstat(fd, &folder) != 0) {
      reject();
      continue;
    }
    const ICloudFileStamp walked = ICloudFileStamp::of(status);
    if (!recheck(url, anchor, device, folder, name, walked)) {
      reject();
      continue;
    }
    const std::optional<ICloudItemMetadata> cloud = metadata(url);
    const std::optional<struct stat> second = recheck(url, anchor, device, folder, name, walked);
    if (!second) {
      reject();
      continue;
    }
    identities.insert({second->st_dev, second->st_ino});
    const uint64_t bytes = StorageBlocks::bytes(second->st_blocks);
    const ICloudFileStamp stamp = ICloudFileStamp::of(*second);
    switch (ICloudItems::classify(cloud, bytes, stamp.flags)) {
      case ICloudItemClassification::confirmedLocal:
        ++summary.confirmedLocalCount;
        summary.confirmedLocalAllocatedBytes = StorageBlocks::saturatingAdd(summary.confirmedLocalAllocatedBytes, bytes);
        if (summary.candidates.size() < maximumCandidates && second->st_uid == ::geteuid() && second->st_nlink == 1)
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
