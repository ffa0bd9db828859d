#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk {

struct DiskCounters {
  std::string name;       // kernel name, "nvme0n1"
  uint64_t readBytes = 0;     // sectors read × 512
  uint64_t writtenBytes = 0;  // sectors written × 512
  bool operator==(const DiskCounters&) const = default;
};

namespace DiskStatsReader {
// Counters of the whole physical disks in <procRoot>/diskstats: those listed in
// <sysRoot>/block with a device link, so partitions, loop, zram, device-mapper and md are
// left out. Empty when the file cannot be read; malformed lines are skipped.
std::vector<DiskCounters> read(const std::filesystem::path& procRoot,
                               const std::filesystem::path& sysRoot);
}  // namespace DiskStatsReader

}  // namespace vesk
