#include "Core/Storage/StorageMeasurementWorker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <ranges>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Storage/StorageBlocks.h"
#include "Core/Storage/StoragePaths.h"
#include "Core/Storage/StorageWalkBoundary.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Storage/FolderWalk.h"
#include "Platform/Storage/IoPriority.h"
#include "Platform/Storage/VolumeInfo.h"

namespace vesk {
namespace {

// What one listing read asks of the kernel: as much as du and a directory stream read.
constexpr std::size_t kListingBytes = 32 * 1024;

using Reason = StorageOverviewPartialReason;
using Status = StorageOverviewStatus;

// The folder of a location opened from "/", or why not.
struct Root {
  UniqueFd fd;
  Status failure = Status::unavailable;
  FileStamp stamp;  // of the opened folder, which is a local directory
};

// A path a walk may use: absolute, no NUL, made canonical.
std::optional<std::string> trustedPath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  std::string canonical = StoragePaths::canonical(StoragePaths::standardized(path));
  if (canonical.empty() || canonical.front() != '/') return std::nullopt;
  return canonical;
}

// A directory at or below the anchor must be a local directory; the anchored opening already
// keeps every one of them on the anchor's device, hence on the same file system. A folder on
// `localDevice`, a device already proved local, is on that same file system and needs no
// second proof.
bool isLocalDirectory(int fd, const FileStamp& stamp, std::optional<std::uint64_t> localDevice) {
  if (!stamp.isDirectory()) return false;
  return stamp.identity.device == localDevice || VolumeInfo::isLocal(fd).value_or(false);
}

Root rootDescriptor(const StorageOverviewLocation& location, std::optional<std::uint64_t> localDevice = std::nullopt) {
  auto target = trustedPath(location.url);
  auto anchor = trustedPath(location.anchorURL.value_or(location.url));
  if (!target || !anchor || !StoragePaths::isWithin(*target, *anchor)) return {};
  try {
    Root root;
    root.fd = CleanupFiles::openDirectory(*target, *anchor, CleanupFiles::sameDevice, root.stamp);
    root.failure = Status::complete;
    if (!isLocalDirectory(root.fd.get(), root.stamp, localDevice)) return {};
    return root;
  } catch (const CleanupError& error) {
    return {UniqueFd(), error.failure() == CleanupFailure::missing ? Status::missing : Status::unavailable};
  }
}

}  // namespace

struct StorageMeasurementWorker::Walk {
  // One open folder. Its listing is read straight from the kernel into the buffer of its
  // depth, without a directory stream, whose opening would ask for the folder's metadata again.
  struct Frame {
    UniqueFd folder;
    std::string name;
    std::uint64_t inode = 0;
    int depth = 0;
    std::size_t offset = 0;  // the unread part of the buffer: [offset, length)
    std::size_t length = 0;
    Frame(UniqueFd f, std::string n, std::uint64_t i, int d) : folder(std::move(f)), name(std::move(n)), inode(i), depth(d) {}
    int fd() const { return folder.get(); }
  };
  struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const Identity&) const = default;
  };
  struct IdentityHash {
    size_t operator()(const Identity& id) const noexcept { return std::hash<uint64_t>{}(id.device * 0x9E3779B97F4A7C15ULL ^ id.inode); }
  };

  std::string sessionID;
  StorageOverviewLocation location;
  // The measured folder as the walk proves it again: its trusted anchor and the way below it.
  std::string anchorPath;
  std::string belowAnchor;
  Clock::Instant started{};
  std::vector<Frame> frames;
  std::vector<std::unique_ptr<char[]>> buffers;  // one per depth reached, kept for the walk
  std::unordered_set<Identity, IdentityHash> linked;
  std::uint64_t device = 0;
  std::uint64_t rootInode = 0;
  std::optional<std::uint64_t> rootMount;
  uint64_t bytes = 0;
  int64_t entries = 0;
  bool yieldedWithoutAdvance = false;
  StorageOverviewPartialReasons reasons;
  std::optional<StorageOverviewRow> result;
  std::optional<Clock::Date> finishedAt;

  StorageMeasurementUpdate update() const {
    return {sessionID, location.id, bytes, entries, result, finishedAt};
  }

  void finish(Status status, std::optional<Reason> reason, Clock::Date now) {
    if (status == Status::unavailable) {
      bytes = 0;
      reasons.clear();
    } else if (reason) {
      reasons.insert(*reason);
    }
    frames.clear();
    buffers.clear();
    linked.clear();
    result = StorageOverviewRow{location.id, location.title, location.url, bytes, entries, status, reasons};
    finishedAt = now;
  }

  // The name of the next entry of the innermost folder; none at its end, with `failed` set when
  // the read failed.
  const char* nextEntry(bool& failed) {
    Frame& frame = frames.back();
    if (buffers.size() <= static_cast<std::size_t>(frame.depth)) buffers.resize(frame.depth + 1);
    auto& buffer = buffers[frame.depth];
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kListingBytes);
    if (frame.offset >= frame.length) {
      const long read = FolderWalk::readListing(frame.fd(), buffer.get(), kListingBytes);
      failed = read < 0;
      if (read <= 0) return nullptr;
      frame.offset = 0;
      frame.length = static_cast<std::size_t>(read);
    }
    const char* name = FolderWalk::entryName(buffer.get(), frame.offset);
    frame.offset = FolderWalk::nextEntry(buffer.get(), frame.offset);
    return name;
  }

  // The folders held open are still the ones that were opened: the root reached again from
  // "/", then each frame's name in its parent naming the same directory.
  bool validate() const {
    if (!rootStillThere()) return false;
    for (size_t i = 1; i < frames.size(); ++i) {
      FolderWalk::Entry entry;
      if (!FolderWalk::examine(frames[i - 1].fd(), frames[i].name.c_str(), entry) || !entry.isDirectory() ||
          entry.device != device || entry.inode != frames[i].inode)
        return false;
    }
    return true;
  }

  // The measured folder reached again from "/" is still the recorded directory. The kernel
  // resolves the anchor and the way below it without links and without leaving the anchor's
  // mount (hence its device, proved local when the walk began), and the result is examined
  // without being opened for reading; where it cannot resolve so, the anchored access opens the
  // path component by component, as at the walk's start.
  bool rootStillThere() const {
    FolderWalk::Entry entry;
    if (!anchorPath.empty() && FolderWalk::examineResolved(anchorPath, belowAnchor, entry))
      return entry.isDirectory() && entry.device == device && entry.inode == rootInode;
    const Root root = rootDescriptor(location, device);  // proves it a local directory
    return root.fd && root.stamp.identity.device == device && root.stamp.identity.inode == rootInode;
  }

  // Adds blocks × 512; false when the block count or the total is too large to keep.
  bool add(std::int64_t blocks) {
    const auto total = StorageBlocks::addWithinLimit(bytes, blocks);
    if (total) bytes = *total;
    return total.has_value();
  }
};

StorageMeasurementWorker::StorageMeasurementWorker(ContinuousClock clock, Limits limits)
    : clock_(std::move(clock)), limits_(limits) {
  limits_.stepBudget = std::max(limits_.stepBudget, std::chrono::nanoseconds::zero());
  limits_.maximumAge = std::max(limits_.maximumAge, std::chrono::nanoseconds::zero());
  limits_.maximumEntriesPerStep = std::max(limits_.maximumEntriesPerStep, 1);
}

StorageMeasurementWorker::~StorageMeasurementWorker() = default;

void StorageMeasurementWorker::cancel(const std::string& sessionID) {
  if (walk_ && walk_->sessionID == sessionID) walk_.reset();
}

StorageMeasurementUpdate StorageMeasurementWorker::interrupt(const std::string& sessionID, Clock::Date now) {
  if (!walk_ || walk_->sessionID != sessionID) throw ProcessRunner::CancellationError();
  Walk& walk = *walk_;
  if (walk.result) return walk.update();
  IoPriority::IdleScope idle;
  walk.finish(idle.ok() && walk.validate() ? Status::partial : Status::unavailable, std::nullopt, now);
  return walk.update();
}

std::optional<CleanupIdentity> StorageMeasurementWorker::rootIdentity() const {
  if (!walk_ || walk_->rootInode == 0) return std::nullopt;
  return CleanupIdentity{walk_->device, walk_->rootInode};
}

StorageMeasurementUpdate StorageMeasurementWorker::begin(const std::string& sessionID,
                                                         const StorageOverviewLocation& location, Clock::Date now,
                                                         std::stop_token stop) {
  if (stop.stop_requested()) throw ProcessRunner::CancellationError();
  if (walk_ && walk_->sessionID == sessionID) return walk_->update();
  walk_.reset();
  walk_ = std::make_unique<Walk>();
  Walk& walk = *walk_;
  walk.sessionID = sessionID;
  walk.location = location;
  walk.started = clock_();

  IoPriority::IdleScope idle;
  if (!idle.ok()) {
    walk.finish(Status::unavailable, std::nullopt, now);
    return walk.update();
  }
  Root root = rootDescriptor(location);
  if (!root.fd) {
    walk.finish(root.failure, std::nullopt, now);
    return walk.update();
  }
  walk.device = root.stamp.identity.device;
  walk.rootInode = root.stamp.identity.inode;
  const auto target = trustedPath(location.url);
  const auto anchor = trustedPath(location.anchorURL.value_or(location.url));
  if (target && anchor) {
    walk.anchorPath = *anchor;
    walk.belowAnchor = target->substr(std::min(target->size(), anchor->size()));
    while (!walk.belowAnchor.empty() && walk.belowAnchor.front() == '/') walk.belowAnchor.erase(0, 1);
  }
  FolderWalk::Entry rootStatus;
  if (FolderWalk::examineFolder(root.fd.get(), rootStatus)) walk.rootMount = rootStatus.mount;
  walk.frames.emplace_back(std::move(root.fd), std::string(), walk.rootInode, 0);
  return walk.update();
}

StorageMeasurementUpdate StorageMeasurementWorker::step(const std::string& sessionID, StorageMeasurementPace pace,
                                                        Clock::Date now, std::stop_token stop) {
  if (stop.stop_requested() || !walk_ || walk_->sessionID != sessionID) throw ProcessRunner::CancellationError();
  Walk& walk = *walk_;
  if (walk.result) return walk.update();
  IoPriority::IdleScope idle;
  if (!idle.ok()) {
    walk.finish(Status::unavailable, std::nullopt, now);
    return walk.update();
  }

  const Clock::Instant start = clock_();
  const Clock::Instant deadline = start + std::min(limits_.stepBudget, timeLimit(pace));
  const int entryLimitForSlice = std::min(limits_.maximumEntriesPerStep, entryLimit(pace));
  // Ends the walk, first proving the held folders where the ending keeps what was counted.
  auto end = [&](Status status, std::optional<Reason> reason) {
    if (status != Status::unavailable && !walk.validate()) status = Status::unavailable;
    walk.finish(status, reason, now);
    return walk.update();
  };

  if (!walk.validate()) return end(Status::unavailable, std::nullopt);
  if (start - walk.started > limits_.maximumAge) return end(Status::partial, Reason::measurementAgeLimit);

  const bool mayStopAtOnce = !walk.yieldedWithoutAdvance;
  bool advanced = false;
  int examined = 0;
  for (;;) {
    if (walk.frames.empty()) return end(walk.reasons.empty() ? Status::complete : Status::partial, std::nullopt);
    Walk::Frame& current = walk.frames.back();
    if (stop.stop_requested()) {
      walk.yieldedWithoutAdvance = !advanced;
      throw ProcessRunner::CancellationError();
    }
    if (limits_.maximumEntriesPerWalk && walk.entries >= *limits_.maximumEntriesPerWalk)
      return end(Status::partial, Reason::entryLimit);
    if (examined >= entryLimitForSlice) break;
    if (clock_() >= deadline && (mayStopAtOnce || advanced)) break;

    bool failed = false;
    const char* name = walk.nextEntry(failed);
    advanced = true;
    if (!name) {
      if (failed) walk.reasons.insert(Reason::inaccessible);
      if (!walk.validate()) return end(Status::unavailable, std::nullopt);
      walk.frames.pop_back();
      continue;
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    ++walk.entries;
    FolderWalk::Entry status;
    const bool examinedOk = FolderWalk::examine(current.fd(), name, status);
    ++examined;
    if (!examinedOk) {
      walk.reasons.insert(Reason::inaccessible);
      continue;
    }
    if (status.device != walk.device || (status.isSymbolicLink() && limits_.linksMakePartial)) {
      walk.reasons.insert(Reason::excludedLinkOrMount);
      continue;
    }
    const auto open = walk.frames | std::views::transform([](const Walk::Frame& f) { return std::uint64_t(f.inode); });
    if (StorageWalkBoundary::crossesMount({status.device, status.inode, status.mount, status.isDirectory()},
                                          {walk.device, walk.rootMount}, open)) {
      walk.reasons.insert(Reason::excludedLinkOrMount);
      continue;
    }
    if (status.isRegularFile()) {
      if (status.links >= 2) {
        const Walk::Identity identity{status.device, status.inode};
        if (walk.linked.contains(identity)) continue;
        if (walk.linked.size() >= limits_.maximumLinkedIdentities)
          return end(Status::partial, Reason::hardlinkTrackingLimit);
        walk.linked.insert(identity);
      }
      if (!walk.add(status.blocks)) return end(Status::partial, Reason::measurementOverflow);
      continue;
    }
    if (!status.isDirectory()) continue;
    if (limits_.countsFoldersNotEntered && !walk.add(status.blocks))
      return end(Status::partial, Reason::measurementOverflow);
    if (current.depth >= limits_.maximumDepth) {
      walk.reasons.insert(Reason::depthLimit);
      continue;
    }
    UniqueFd child = FolderWalk::openFolder(current.fd(), name);
    FolderWalk::Entry opened;
    if (!child || !FolderWalk::examineFolder(child.get(), opened)) {
      walk.reasons.insert(Reason::inaccessible);
      continue;
    }
    if (!opened.isDirectory() || opened.device != walk.device || opened.inode != status.inode) {
      walk.reasons.insert(Reason::changedMetadata);
      continue;
    }
    const int depth = current.depth + 1;
    walk.frames.emplace_back(std::move(child), name, status.inode, depth);
    if (!limits_.countsFoldersNotEntered && !walk.add(status.blocks))
      return end(Status::partial, Reason::measurementOverflow);
  }
  if (!walk.validate()) return end(Status::unavailable, std::nullopt);
  walk.yieldedWithoutAdvance = !advanced;
  return walk.update();
}

}  // namespace vesk
