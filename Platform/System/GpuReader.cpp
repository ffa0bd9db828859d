#include "Platform/System/GpuReader.h"

#include "Platform/System/KernelFiles.h"

namespace vesk {

namespace {
// "card0" but not the connector entries "card0-DP-1".
bool isCard(const std::string& name) {
  if (!name.starts_with("card") || name.size() == 4) return false;
  return name.find_first_not_of("0123456789", 4) == std::string::npos;
}
}  // namespace

std::vector<double> GpuReader::busyPercents(const std::filesystem::path& sysRoot) {
  std::vector<double> result;
  const auto drm = sysRoot / "class" / "drm";
  for (const std::string& name : KernelFiles::list(drm)) {
    if (!isCard(name)) continue;
    if (auto busy = KernelFiles::readSigned(drm / name / "device" / "gpu_busy_percent"))
      result.push_back(static_cast<double>(*busy));
  }
  return result;
}

}  // namespace vesk
