#pragma once
#include <filesystem>
#include <vector>

namespace vesk {

namespace GpuReader {
// Busy percentage (0…100) of every DRM card whose driver reports one
// (<sysRoot>/class/drm/cardN/device/gpu_busy_percent, as amdgpu does), in card order.
// Empty when no driver offers it.
std::vector<double> busyPercents(const std::filesystem::path& sysRoot);
}  // namespace GpuReader

}  // namespace vesk
