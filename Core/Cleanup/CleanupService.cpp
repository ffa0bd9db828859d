/*
 * Configures the cleanup engine and starts its work. thisUsersFolders() fills in folders and
 * limits, and forThisMachine() adds the system functions on top. scan() and clean() then each
 * build a short-lived worker that is given this service, and openDirectory() picks the anchor from
 * which a folder is opened.
 */
#include "Core/Cleanup/CleanupService.h"

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/CleanupAnalysis.h"
#include "Core/Cleanup/CleanupCacheActivity.h"
#include "Core/Cleanup/CleanupMove.h"
#include "Platform/Cleanup/CleanupEntries.h"
#include "Platform/Paths.h"
#include "Platform/Trash/FreedesktopTrash.h"

namespace vesk {
namespace {

// Compares whole components, so /tmp is a prefix of /tmp/a but not of /tmpfile. The size test
// comes first because std::equal reads as many elements of `of` as `prefix` has.
bool isPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& of) {
  return prefix.size() <= of.size() && std::equal(prefix.begin(), prefix.end(), of.begin());
}

}  // namespace

void CleanupService::useThisMachinesFunctions(std::shared_ptr<MoveLock> shared) {
  cacheApplicationIsRunning = [](const std::vector<std::string>& ids) {
    return CleanupCacheActivity::forThisUser().isRunning(ids);
  };
  // The member is set before the next lambda copies it; `shared` is empty after the move.
  moveLock = std::move(shared);
  // The lambda holds its own shared pointer, not `this`: the service is returned by value and may
  // be copied, and the lock must outlive each copy. The lock is dereferenced on every call, so it
  // must not be null.
  isProtected = [moveLock = moveLock](CleanupCategory category, const std::filesystem::path& item) {
    return CleanupActivity::isProtected(*moveLock, category, item);
  };
  openFiles = [](std::stop_token stop) { return CleanupActivity::openFiles(std::move(stop)); };
  trash = FreedesktopTrash::forThisMachine();
  availableSpace = CleanupEntries::availableSpace;
  clock = [] { return SystemClock().now(); };
  monotonicNow = [] { return SystemClock().continuous(); };
  deviceForDirectory = CleanupFiles::sameDevice;
  volumeForDirectory = [](const std::filesystem::path& directory, std::uint64_t device) {
    return CleanupVolume::containing(directory, device);
  };
}

CleanupService CleanupService::forThisMachine(std::shared_ptr<MoveLock> moveLock) {
  CleanupService service = thisUsersFolders();
  service.useThisMachinesFunctions(std::move(moveLock));
  return service;
}

CleanupService CleanupService::thisUsersFolders() {
  // The system functions stay empty here, and calling an empty std::function throws, so a service
  // from this method alone cannot scan.
  CleanupService service;
  const auto home = Paths::resolved(Paths::home());
  service.derivedData = home / "Library/Developer/Xcode/DerivedData";
  service.temporary = Paths::resolved(Paths::temporaryFolder());
  service.sharedTemporary = "/tmp";
  const auto cacheHome = Paths::resolved(Paths::cacheHome());
  const auto configHome = Paths::resolved(Paths::configHome());
  const auto stateHome = Paths::resolved(Paths::stateHome());
  // Linux keeps no ~/Library: only the applications' XDG folders.
  service.cacheLayouts = CleanupCacheLayout::linuxLayouts(cacheHome, configHome);
  service.logRoot = stateHome;
  service.anchors = {home, service.temporary, "/tmp", cacheHome, configHome, stateHome};
  service.maximumEntries = 200000;
  service.maximumCandidates = 500;
  service.scanTimeLimit = std::chrono::seconds(30);
  return service;
}

UniqueFd CleanupService::openDirectory(const std::filesystem::path& directory) const {
  // Without configured anchors, the parent of each main folder serves as one.
  std::vector<std::filesystem::path> candidates = anchors;
  if (candidates.empty()) {
    candidates.push_back(derivedData.parent_path());
    candidates.push_back(temporary.parent_path());
    if (sharedTemporary) candidates.push_back(sharedTemporary->parent_path());
  }
  const auto target = CleanupFiles::components(directory);
  const std::filesystem::path* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& anchor : candidates) {
    const auto parts = CleanupFiles::components(anchor);
    // The longest match wins and the first wins a tie: for /home/u/.cache/x, the anchor
    // /home/u/.cache beats /home/u.
    if (!isPrefix(parts, target) || (best && parts.size() <= bestLength)) continue;
    best = &anchor;
    bestLength = parts.size();
  }
  if (!best) throw CleanupError(CleanupFailure::unsafe);
  return CleanupFiles::openDirectory(directory, *best, deviceForDirectory);
}

std::optional<CleanupService::Identities> CleanupService::sharedRootIdentities() const {
  std::vector<std::filesystem::path> roots;
  if (sharedTemporary) roots.push_back(*sharedTemporary);
  // Added even when sharedTemporary is /tmp already; the set keeps one identity for both.
  roots.push_back("/tmp");
  Identities identities;
  for (const auto& root : roots) {
    try {
      const UniqueFd fd = CleanupFiles::openDirectory(root, root);
      identities.insert(CleanupFiles::stamp(fd.get()).identity);
    } catch (const CleanupError& error) {
      // A missing root has no identity to collect. Another failure voids the whole answer, since a
      // partial set would look complete.
      if (error.failure() != CleanupFailure::missing) return std::nullopt;
    }
  }
  return identities;
}

CleanupScan CleanupService::scan(std::optional<Dates::Date> now, std::stop_token stop) const {
  // clock() is evaluated even when `now` is given, so it must be set either way.
  return CleanupAnalysis(*this, now.value_or(clock()), std::move(stop)).run();
}

CleanupResult CleanupService::clean(const CleanupScan& scan, const std::set<Uuid>& selectedIDs,
                                    std::optional<Dates::Date> now, std::stop_token stop) const {
  return CleanupMove(*this, std::move(stop)).clean(scan, selectedIDs, now);
}

}  // namespace vesk
