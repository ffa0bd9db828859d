#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// The memory regions of one process in address order, as /proc/<pid>/maps lists them in one
// read. A region without a file has no identity.
struct CleanupMappedRegions {
  struct Region {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::optional<CleanupIdentity> identity;
  };
  enum class Kind { listed, gone, unavailable };

  Kind kind = Kind::unavailable;
  std::vector<Region> regions;
};

}  // namespace vesk
