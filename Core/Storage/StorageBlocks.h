#pragma once
#include <cstdint>
#include <optional>

namespace vesk::StorageBlocks {

// Block counts at or above this are not believed: they come from a broken file system.
inline constexpr int64_t kFirstImplausibleCount = int64_t{1} << 55;
// The detailed measurement keeps its total at or below this.
inline constexpr uint64_t kMeasurementLimit = (uint64_t{1} << 63) - 1;

// st_blocks × 512 for a quick estimate: a negative count is 0, an implausible one the largest value.
uint64_t bytes(int64_t blocks);
// `total` plus a saturated estimate, saturating.
uint64_t saturatingAdd(uint64_t total, uint64_t amount);
// The detailed measurement's addition: none when the count is implausible or the new total
// would pass the measurement limit.
std::optional<uint64_t> addWithinLimit(uint64_t total, int64_t blocks);

}  // namespace vesk::StorageBlocks
