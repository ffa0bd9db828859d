/*
 * Scans the DRM card folders in sysfs for PCI ids and busy percentages. The three public functions
 * walk the same sorted directory listing and filter it through isCard(), so connectors are not
 * mistaken for cards. Nothing is cached: each call reads the files again, and a card with missing
 * or malformed files is passed over.
 */
#include "Platform/System/GpuReader.h"

#include "Platform/System/KernelFiles.h"

namespace vesk {

namespace {
// "card0" but not the connector entries "card0-DP-1".
bool isCard(const std::string& name) {
  // A bare "card" must be refused here, since the digit search below would find nothing wrong with
  // it.
  if (!name.starts_with("card") || name.size() == 4) return false;
  return name.find_first_not_of("0123456789", 4) == std::string::npos;
}
// "0x1002" in a sysfs id file.
std::optional<uint16_t> hexId(const std::filesystem::path& path) {
  auto text = KernelFiles::readLine(path);
  // Exactly four digits after the prefix guarantee that the value fits 16 bits; "0x1002" becomes
  // 4098.
  if (!text || !text->starts_with("0x") || text->size() != 6) return std::nullopt;
  unsigned value = 0;
  for (char c : text->substr(2)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint16_t>(value);
}
}  // namespace

std::optional<GpuReader::PciId> GpuReader::primaryCard(const std::filesystem::path& sysRoot) {
  const auto drm = sysRoot / "class" / "drm";
  std::optional<PciId> first;
  for (const std::string& name : KernelFiles::list(drm)) {
    if (!isCard(name)) continue;
    const auto device = drm / name / "device";
    const auto vendorId = hexId(device / "vendor"), deviceId = hexId(device / "device");
    if (!vendorId || !deviceId) continue;
    const PciId id{*vendorId, *deviceId};
    // The boot card ends the search at once. A missing boot_vga compares unequal to 1, so that
    // card can only serve as the fallback.
    if (KernelFiles::readUnsigned(device / "boot_vga") == 1u) return id;
    if (!first) first = id;
  }
  return first;
}

bool GpuReader::offersBusyPercent(const std::filesystem::path& sysRoot) {
  const auto drm = sysRoot / "class" / "drm";
  for (const std::string& name : KernelFiles::list(drm)) {
    std::error_code error;
    if (isCard(name) && std::filesystem::exists(drm / name / "device" / "gpu_busy_percent", error)) return true;
  }
  return false;
}

std::vector<double> GpuReader::busyPercents(const std::filesystem::path& sysRoot) {
  std::vector<double> result;
  const auto drm = sysRoot / "class" / "drm";
  for (const std::string& name : KernelFiles::list(drm)) {
    if (!isCard(name)) continue;
    // Cards that can't be read add no entry, so an index here is not a card number.
    if (auto busy = KernelFiles::readSigned(drm / name / "device" / "gpu_busy_percent"))
      result.push_back(static_cast<double>(*busy));
  }
  return result;
}

}  // namespace vesk
