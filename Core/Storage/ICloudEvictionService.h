#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <unordered_set>

#include "Core/Storage/ICloudEvictionOutcome.h"
#include "Core/Storage/ICloudItemMetadata.h"
#include "Core/Storage/ICloudLocalCandidate.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Clock.h"

namespace vesk {

// Asks the system to remove the local copy of one cloud-drive file the scan confirmed, after
// proving that nothing about it changed: the snapshot is at most 900 s old, the file is found
// three times through its parent opened again from "/" with the same identity and stamp, its
// cloud status twice shows a confirmed, uploaded, conflict-free copy, and no process of the
// user has it open. Anything short of that skips the file.
struct ICloudEvictionService {
  using OpenFiles = std::unordered_set<CleanupIdentity>;

  std::filesystem::path rootURL;    // the cloud-drive folder; candidates lie below it
  std::filesystem::path anchorURL;  // trusted ancestor of the root
  std::function<std::optional<ICloudItemMetadata>(const std::filesystem::path&)> metadata;
  // Identities of files open in the user's processes; none when that cannot be established.
  std::function<std::optional<OpenFiles>()> openFiles;
  // Asks the system to drop the local copy; throws when it refuses.
  std::function<void(const std::filesystem::path&)> evictItem;
  std::function<Clock::Date()> now;
  // The device to compare for a folder on the parent path (the identity on Linux).
  std::function<uint64_t(const std::filesystem::path&, uint64_t)> deviceForDirectory;

  static constexpr std::chrono::seconds kSnapshotLifetime{900};

  // Linux has no cloud drive with local copies: no root, so every eviction is skipped.
  static ICloudEvictionService live();

  // Blocking, never throws. `stop` makes the preflight fail.
  ICloudEvictionOutcome evict(const ICloudLocalCandidate& candidate, std::stop_token stop = {}) const;
};

}  // namespace vesk
