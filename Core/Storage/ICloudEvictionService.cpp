/*
 * Checks a cloud-drive candidate against the snapshot taken when it was scanned, then asks the
 * system to drop its local copy. The checks are small lambdas in evict(), joined in one chain that
 * stops at the first failure, and such a failure gives skipped. Only an exception from evictItem
 * gives failed. The system is reached through the function members, which live() fills in.
 */
#include "Core/Storage/ICloudEvictionService.h"

#include "Core/Storage/ICloudItemClassification.h"
#include "Core/Storage/StorageBlocks.h"
#include "Core/Storage/StoragePaths.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Paths.h"
#include "Platform/Storage/FileStatus.h"
#include "Platform/StringTable.h"
#include "Platform/UserID.h"

namespace vesk {
namespace {

std::optional<std::string> canonicalPath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // A relative path is refused, and so is an embedded NUL, which would cut the name short once it
  // is passed on as a C string.
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  return StoragePaths::canonical(StoragePaths::standardized(path));
}

}  // namespace

// The root stays empty, so canonicalPath finds none for it and evict() skips before it reaches
// metadata, openFiles or evictItem.
ICloudEvictionService ICloudEvictionService::live() {
  ICloudEvictionService service;
  service.anchorURL = Paths::home();
  service.metadata = [](const std::filesystem::path&) { return std::optional<ICloudItemMetadata>(); };
  service.openFiles = [] { return std::optional<OpenFiles>(); };
  service.evictItem = [](const std::filesystem::path&) { throw std::runtime_error("no cloud drive"); };
  service.now = [] { return SystemClock().now(); };
  service.deviceForDirectory = CleanupFiles::sameDevice;
  return service;
}

ICloudEvictionOutcome ICloudEvictionService::evict(const ICloudLocalCandidate& candidate, std::stop_token stop) const {
  const auto skipped = [] {
    return ICloudEvictionOutcome{
        ICloudEvictionOutcome::Status::skipped,
        localized("The cloud-drive file changed or could not be verified. Analyze again before removing its local download.")};
  };
  if (!candidate.snapshot) return skipped();
  const ICloudCandidateSnapshot& snapshot = *candidate.snapshot;

  const auto fresh = [&] {
    // The stop token is read only here, so a stop requested midway takes effect at the final
    // fresh().
    if (stop.stop_requested()) return false;
    const Clock::Date current = now();
    // A clock set back to before the scan also counts as stale; an age of exactly 900 s still
    // passes.
    return current >= snapshot.observedAt && current - snapshot.observedAt <= kSnapshotLifetime;
  };
  const auto file = canonicalPath(candidate.url);
  const auto root = canonicalPath(rootURL);
  const auto anchor = canonicalPath(anchorURL);
  // Dereferences file, root and anchor, so it may run only after the chain has found all three
  // present.
  const auto validationPass = [&] {
    const std::string parent = StoragePaths::standardized(std::filesystem::path(*file).parent_path());
    if (!StoragePaths::isWithin(parent, *root)) return false;
    UniqueFd folder;
    try {
      folder = CleanupFiles::openDirectory(parent, *anchor, deviceForDirectory);
    } catch (const CleanupError&) {
      return false;
    }
    struct stat folderStatus {}, entry {};
    if (!FileStatus::of(folder.get(), folderStatus) || folderStatus.st_dev != snapshot.parentDevice ||
        folderStatus.st_ino != snapshot.parentInode)
      return false;
    const std::string name = std::filesystem::path(*file).filename();
    // The name is looked up inside the folder just compared with the snapshot, not through the
    // full path again, which could by now lead elsewhere.
    if (!FileStatus::at(folder.get(), name.c_str(), entry)) return false;
    const FileStamp stamp = FileStamp::of(entry);
    if (!(stamp == snapshot.stamp)) return false;
    // A link count above 1 would mean that another name shares this content.
    if (!S_ISREG(entry.st_mode) || entry.st_uid != UserID::effective() || entry.st_nlink != 1 ||
        (stamp.flags & ICloudItems::kDatalessFlag) != 0 || entry.st_blocks < 1 || entry.st_blocks >= StorageBlocks::kFirstImplausibleCount)
      return false;
    // Linux counts st_blocks in units of 512 bytes, so 8 blocks must match 4096 allocated bytes.
    return static_cast<uint64_t>(entry.st_blocks) * 512 == candidate.allocatedBytes;
  };
  const auto metadataCheck = [&] {
    const std::optional<ICloudItemMetadata> cloud = metadata(candidate.url);
    if (ICloudItems::classify(cloud, candidate.allocatedBytes, snapshot.stamp.flags) !=
        ICloudItemClassification::confirmedLocal)
      return false;
    // Confirmed local implies that cloud holds a value, so it can be dereferenced. An absent
    // conflict answer is not equal to false and fails the check.
    return cloud->hasUnresolvedConflicts == false && !cloud->hasUploadingError && !cloud->hasDownloadingError;
  };
  const auto notOpen = [&] {
    const std::optional<OpenFiles> open = openFiles();
    return open && !open->contains(snapshot.stamp.identity);
  };

  // The order matters: presence is tested before use, and the file is checked again after each
  // round of outside queries, since it may change while they run. Freshness comes last because the
  // checks themselves take time.
  const bool passed = fresh() && file && root && anchor && StoragePaths::isBelow(*root, *anchor) &&
                      StoragePaths::isBelow(*file, *root) && validationPass() && metadataCheck() && notOpen() &&
                      validationPass() && metadataCheck() && validationPass() && fresh();
  if (!passed) return skipped();
  try {
    evictItem(candidate.url);
  } catch (...) {
    return {ICloudEvictionOutcome::Status::failed,
            localized("The system could not remove the local download. The cloud-drive file was not deleted.")};
  }
  return {ICloudEvictionOutcome::Status::requested,
          localized("The system accepted the request to remove this local download. Check storage again for the actual space change.")};
}

}  // namespace vesk
