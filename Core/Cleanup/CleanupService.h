#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Core/Cleanup/CleanupCategory.h"
#include "Core/Cleanup/MoveLock.h"
#include "Core/Cleanup/CleanupOpenFiles.h"
#include "Core/Cleanup/CleanupResult.h"
#include "Core/Cleanup/CleanupScan.h"
#include "Platform/Clock.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Cleanup/CleanupVolume.h"
#include "Platform/Trash/Trash.h"
#include "Platform/Uuid.h"

namespace vesk {

// Everything the cleanup engine uses: its folders, its limits and every system function, each
// replaceable; forThisMachine() fills in this user's. The functions may be called from any thread.
struct CleanupService {
  using Identities = std::unordered_set<CleanupIdentity>;

  std::filesystem::path derivedData;
  std::filesystem::path temporary;
  std::optional<std::filesystem::path> sharedTemporary;
  std::vector<CleanupCacheLayout> cacheLayouts;
  std::optional<std::filesystem::path> logRoot;
  // Whether an application with one of these identifiers runs; true also when unproven.
  std::function<bool(const std::vector<std::string>& applicationIDs)> cacheApplicationIsRunning;
  std::function<bool(CleanupCategory, const std::filesystem::path&)> isProtected;
  // The app's move lock, which every move holds; shared with the uninstaller and the quit guard.
  std::shared_ptr<MoveLock> moveLock;
  // The files open in the user's processes and the processes hidden from us; a refusal when
  // that could not be established.
  std::function<CleanupOpenFiles(std::stop_token)> openFiles;
  // Where moved items go; the move keeps the path each one got there.
  std::shared_ptr<Trash> trash;
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> availableSpace;
  long long maximumEntries = 0;
  long long maximumCandidates = 0;
  std::function<Dates::Date()> clock;
  std::function<Clock::Instant()> monotonicNow;
  std::chrono::nanoseconds scanTimeLimit{0};
  std::vector<std::filesystem::path> anchors;
  CleanupFiles::DeviceMapping deviceForDirectory;
  std::function<CleanupVolume(const std::filesystem::path&, std::uint64_t)> volumeForDirectory;

  // This user's folders and limits and the production functions, with the app's move lock.
  static CleanupService forThisMachine(std::shared_ptr<MoveLock> moveLock);
  // Only the folders and limits, for those that look at the same places without moving.
  static CleanupService thisUsersFolders();

  // The analysis; throws CleanupCancelled when `stop` fires, nothing else.
  CleanupScan scan(std::optional<Dates::Date> now = std::nullopt, std::stop_token stop = {}) const;
  // Re-proves and moves the chosen candidates; every problem becomes an outcome.
  CleanupResult clean(const CleanupScan& scan, const std::set<Uuid>& selectedIDs,
                      std::optional<Dates::Date> now = std::nullopt, std::stop_token stop = {}) const;

  // Opens a folder anchored at the longest configured anchor above it.
  UniqueFd openDirectory(const std::filesystem::path& directory) const;
  // Identities of the shared temporary folders; nothing when they cannot be established.
  std::optional<Identities> sharedRootIdentities() const;

 private:
  void useThisMachinesFunctions(std::shared_ptr<MoveLock> moveLock);
};

}  // namespace vesk
