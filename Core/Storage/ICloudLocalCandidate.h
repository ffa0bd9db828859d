#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "Platform/FileStamp.h"
#include "Platform/Clock.h"

namespace vesk {

// What the scan saw of a confirmed local file, for the eviction to compare before it acts.
struct ICloudCandidateSnapshot {
  FileStamp stamp;       // the file as validated
  uint64_t parentDevice = 0;   // the folder that holds it, from the walk's open descriptor
  uint64_t parentInode = 0;
  Clock::Date observedAt{};    // when the candidate was recorded

  bool operator==(const ICloudCandidateSnapshot&) const = default;
};

// A confirmed local file whose local copy may be removed. Without a snapshot it is never evicted.
struct ICloudLocalCandidate {
  std::filesystem::path url;
  uint64_t allocatedBytes = 0;
  std::optional<ICloudCandidateSnapshot> snapshot;

  bool operator==(const ICloudLocalCandidate&) const = default;
};

}  // namespace vesk
