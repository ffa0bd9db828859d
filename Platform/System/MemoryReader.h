#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// Memory figures derived from /proc/meminfo, zram and PSI; see docs/system-sampling.md.
struct KernelMemory {
  uint64_t total = 0;       // MemTotal
  uint64_t app = 0;         // AnonPages + Shmem
  uint64_t wired = 0;       // unreclaimable kernel memory and reserved huge pages
  uint64_t compressed = 0;  // zswap pool + zram memory
  bool compresses = false;  // a zram device is set up, zswap is on with swap, or either holds pages
  uint64_t cached = 0;      // page cache without Shmem, Buffers, reclaimable slab
  uint64_t swapUsed = 0;    // SwapTotal − SwapFree
  std::optional<double> availablePercent;  // MemAvailable / MemTotal × 100
  std::optional<int> pressureLevel;        // 1 normal, 2 warning, 4 critical, from PSI
  bool operator==(const KernelMemory&) const = default;
};

namespace MemoryReader {
// None when <procRoot>/meminfo is unreadable or has no MemTotal.
std::optional<KernelMemory> read(const std::filesystem::path& procRoot,
                                 const std::filesystem::path& sysRoot);
// PSI "some"/"full" avg10 shares (percent) to a level: full ≥ 10 or some ≥ 40 is critical,
// some ≥ 10 is warning.
int pressureLevel(double someAvg10, double fullAvg10);
// The level of the text of /proc/pressure/memory; none when it has no "some" avg10.
std::optional<int> parsePressure(std::string_view text);
}  // namespace MemoryReader

}  // namespace vesk
