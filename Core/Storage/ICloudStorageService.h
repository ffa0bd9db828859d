#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

#include "Core/Storage/ICloudItemMetadata.h"
#include "Core/Storage/ICloudStorageSummary.h"
#include "Platform/Clock.h"

namespace vesk {

// Counts how much of the cloud drive is held here as confirmed local copies and lists up to
// `maximumCandidates` files whose local copy may be removed. The walk never follows a link,
// never leaves the anchor's volume and never opens a file; a file is accepted only after its
// parent folder, opened again from "/", shows the same file before and after its cloud status
// was read.
struct ICloudStorageService {
  std::filesystem::path rootURL;    // the cloud-drive folder; empty where there is none
  std::filesystem::path anchorURL;  // trusted ancestor of the root
  int64_t maximumEntries = 100000;
  int maximumDepth = 64;
  size_t maximumCandidates = 100;
  double timeBudget = 8.0;  // seconds
  std::function<Clock::Instant()> clock;  // monotonic
  std::function<Clock::Date()> now;       // wall clock of the candidates' snapshots
  std::function<std::optional<ICloudItemMetadata>(const std::filesystem::path&)> metadata;

  // Linux has no cloud drive with local copies: the root is absent and reads as missing.
  static ICloudStorageService live();
  // This system's fresh cloud status of a file: none, as Linux has no such drive.
  static std::optional<ICloudItemMetadata> readFreshMetadata(const std::filesystem::path& url);

  // Blocking; throws CancellationError when `stop` is requested.
  ICloudStorageSummary scan(std::stop_token stop = {}) const;
};

}  // namespace vesk
