#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Core/Storage/ICloudLocalCandidate.h"
#include "Core/Storage/StorageOverviewStatus.h"

namespace vesk {

// The outcome of a cloud-drive scan, with the statuses' meanings of the storage overview.
using ICloudStorageStatus = StorageOverviewStatus;

struct ICloudStorageSummary {
  std::filesystem::path rootURL;
  ICloudStorageStatus status = ICloudStorageStatus::unavailable;
  int64_t confirmedLocalCount = 0;
  uint64_t confirmedLocalAllocatedBytes = 0;  // saturating
  int64_t cloudOnlyCount = 0;
  int64_t unknownCount = 0;
  std::vector<ICloudLocalCandidate> candidates;  // in walk order
};

}  // namespace vesk
