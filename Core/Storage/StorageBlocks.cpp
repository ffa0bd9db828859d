/*
 * Converts 512-byte block counts to bytes and adds them without wrapping.
 */
#include "Core/Storage/StorageBlocks.h"

#include <limits>

namespace vesk {

uint64_t StorageBlocks::bytes(int64_t blocks) {
  if (blocks < 0) return 0;
  // The bound is exact: 2^55 × 512 is 2^64, the first product that no longer fits.
  if (blocks >= kFirstImplausibleCount) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(blocks) * 512;
}

uint64_t StorageBlocks::saturatingAdd(uint64_t total, uint64_t amount) {
  // Compares with the room left, since `total + amount` could wrap before a test.
  return amount > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max() : total + amount;
}

std::optional<uint64_t> StorageBlocks::addWithinLimit(uint64_t total, int64_t blocks) {
  if (blocks >= kFirstImplausibleCount) return std::nullopt;
  const uint64_t amount = blocks < 0 ? 0 : static_cast<uint64_t>(blocks) * 512;
  if (total > kMeasurementLimit || amount > kMeasurementLimit - total) return std::nullopt;
  return total + amount;
}

}  // namespace vesk
