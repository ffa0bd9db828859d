#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vesk {

namespace GpuReader {
// Busy percentage (0…100) of every DRM card whose driver reports one
// (<sysRoot>/class/drm/cardN/device/gpu_busy_percent, as amdgpu does), in card order.
// Empty when no driver offers it.
std::vector<double> busyPercents(const std::filesystem::path& sysRoot);
// Whether some DRM card's driver offers a busy percentage at all (the file exists, even if a
// card asleep cannot answer it now).
bool offersBusyPercent(const std::filesystem::path& sysRoot);

struct PciId {
  uint16_t vendor = 0;
  uint16_t device = 0;
  bool operator==(const PciId&) const = default;
};
// The PCI ids of the graphics card the machine booted with (boot_vga 1), else of the first DRM
// card that has them; none without a PCI graphics card.
std::optional<PciId> primaryCard(const std::filesystem::path& sysRoot);
}  // namespace GpuReader

}  // namespace vesk
