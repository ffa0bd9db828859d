#include "Platform/System/DiskStatsReader.h"

#include <unistd.h>

#include "Platform/System/KernelFiles.h"

namespace vesk {

std::vector<DiskCounters> DiskStatsReader::read(const std::filesystem::path& procRoot,
                                                const std::filesystem::path& sysRoot) {
  std::vector<DiskCounters> result;
  auto text = KernelFiles::read(procRoot / "diskstats");
  if (!text) return result;
  KernelFiles::forEachLine(*text, [&](std::string_view line) {
    // major minor name reads merged sectorsRead ms writes merged sectorsWritten …
    auto parts = KernelFiles::fields(line);
    if (parts.size() < 10) return;
    std::string name(parts[2]);
    if (name.find('/') != std::string::npos || name.starts_with(".")) return;
    auto sectorsRead = KernelFiles::parseUnsigned(parts[5]);
    auto sectorsWritten = KernelFiles::parseUnsigned(parts[9]);
    if (!sectorsRead || !sectorsWritten) return;
    // Whole physical disks only: /sys/block holds no partitions, and virtual block devices
    // (loop, zram, dm, md) have no device link.
    if (::access((sysRoot / "block" / name / "device").c_str(), F_OK) != 0) return;
    result.push_back({std::move(name), *sectorsRead * 512, *sectorsWritten * 512});
  });
  return result;
}

}  // namespace vesk
