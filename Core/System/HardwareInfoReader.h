#pragma once
#include <filesystem>

#include "Core/System/HardwareInfo.h"
#include "Platform/System/PciIds.h"

namespace vesk {

namespace HardwareInfoReader {
// The machine's facts from /proc/cpuinfo, the hybrid-core and cpufreq folders, DRM and the PCI
// id database (the first of `pciIds` that exists). Blocks briefly on file reads; never fails
// (missing facts stay absent).
HardwareInfo read(const std::filesystem::path& procRoot = "/proc", const std::filesystem::path& sysRoot = "/sys",
                  const std::vector<std::filesystem::path>& pciIds = PciIds::defaultLocations());
}  // namespace HardwareInfoReader

}  // namespace vesk
