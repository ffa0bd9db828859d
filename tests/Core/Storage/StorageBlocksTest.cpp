/*
 * Checks how counts of 512-byte blocks become byte totals at the edges where 64-bit arithmetic
 * would wrap. The plain conversion and sum saturate at the largest uint64_t, while the detailed
 * total gives no value once its limit would be passed.
 */
#include "Core/Storage/StorageBlocks.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
// 2^55 blocks of 512 bytes make 2^64 bytes, one more than uint64_t holds; one block fewer still
// fits, at 2^64 − 512.
constexpr int64_t kHuge = int64_t{1} << 55;

TEST(StorageBlocks, EstimatesSaturateAndImplausibleCountsFillTheTotal) {
  struct Case {
    int64_t blocks;
    uint64_t bytes;
  } cases[] = {{0, 0}, {8, 4096}, {-3, 0}, {kHuge - 1, uint64_t(kHuge - 1) * 512}, {kHuge, kMax}};
  for (const auto& c : cases) EXPECT_EQ(StorageBlocks::bytes(c.blocks), c.bytes) << c.blocks;
  EXPECT_EQ(StorageBlocks::saturatingAdd(kMax - 10, 4096), kMax);
  EXPECT_EQ(StorageBlocks::saturatingAdd(10, 4096), 4106u);
}

TEST(StorageBlocks, TheDetailedTotalRefusesWhatWouldPassItsLimit) {
  // The limit itself is allowed: limit − 4096 plus 8 blocks lands exactly on it, and starting one
  // byte higher is refused.
  const uint64_t limit = StorageBlocks::kMeasurementLimit;
  struct Case {
    uint64_t total;
    int64_t blocks;
    std::optional<uint64_t> result;
  } cases[] = {
      {0, 8, 4096},
      {100, -1, 100},
      {0, kHuge, std::nullopt},
      {0, kHuge - 1, std::nullopt},  // 2^64 − 512 bytes: past the total's limit
      {0, int64_t{1} << 53, uint64_t{1} << 62},
      {limit - 4096, 8, limit},
      {limit - 4095, 8, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageBlocks::addWithinLimit(c.total, c.blocks), c.result) << c.total;
}

}  // namespace
}  // namespace vesk
