#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupOutcome.h"
#include "Core/Cleanup/CleanupVolumeChange.h"

namespace vesk {

struct CleanupResult {
  std::vector<CleanupOutcome> outcomes;          // in the scan's order
  std::vector<CleanupVolumeChange> volumeChanges;  // ascending by device

  // The estimated sizes of the moved candidates, saturating.
  std::uint64_t movedBytes() const;
};

}  // namespace vesk
