#pragma once
#include <cstdint>
#include <optional>

#include "Platform/Cleanup/CleanupVolume.h"

namespace vesk {

// Free space of one volume before and after a cleanup; absent when it could not be measured.
struct CleanupVolumeChange {
  CleanupVolume volume;
  std::optional<std::uint64_t> before;
  std::optional<std::uint64_t> after;
};

}  // namespace vesk
