#pragma once
#include <filesystem>

#include "Core/System/HardwareInfo.h"

namespace vesk {

namespace HardwareInfoReader {
// The machine's facts from /proc/cpuinfo, the hybrid-core and cpufreq folders and DRM.
// Blocks briefly on file reads; never fails (missing facts stay absent).
HardwareInfo read(const std::filesystem::path& procRoot = "/proc",
                  const std::filesystem::path& sysRoot = "/sys");
}  // namespace HardwareInfoReader

}  // namespace vesk
