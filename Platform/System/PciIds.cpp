/*
 * Finds a vendor and device name in one forward pass over the database text. The vendor line is
 * sought first, then only the lines of its block are tried, so the stream is consumed from its
 * current position and no index is kept. The overload that takes paths opens the file and leaves
 * the search to the stream version.
 */
#include "Platform/System/PciIds.h"

#include <cstdio>
#include <fstream>

namespace vesk::PciIds {
namespace {

// "1002  Advanced Micro Devices" with `prefix` "1002  ": the name after it.
std::optional<std::string> after(const std::string& line, const std::string& prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  std::string name = line.substr(prefix.size());
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return std::nullopt;
  return name;
}

// Ids are compared as text, so they need the database's form: 0x2a becomes "002a", lower case and
// padded to four digits.
std::string hex(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", id);
  return text;
}

}  // namespace

std::vector<std::filesystem::path> defaultLocations() {
  return {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids", "/usr/share/pci.ids"};
}

std::optional<std::string> deviceName(std::istream& database, uint16_t vendor, uint16_t device) {
  const std::string vendorPrefix = hex(vendor) + "  ";
  const std::string devicePrefix = "\t" + hex(device) + "  ";
  std::optional<std::string> vendorName;
  for (std::string line; std::getline(database, line);) {
    if (!vendorName) {
      vendorName = after(line, vendorPrefix);
      continue;
    }
    // The vendor's block ends at the next line that is not indented (or a comment).
    if (!line.empty() && line.front() != '\t' && line.front() != '#') return std::nullopt;
    // The prefix has exactly one tab before the id, so a line indented by two tabs cannot match.
    if (auto name = after(line, devicePrefix)) return *vendorName + " " + *name;
  }
  return std::nullopt;
}

std::optional<std::string> deviceName(const std::vector<std::filesystem::path>& locations, uint16_t vendor,
                                      uint16_t device) {
  for (const auto& location : locations) {
    std::ifstream database(location);
    // The first file that opens decides the answer; later ones are not tried even when it lacks
    // the device.
    if (database) return deviceName(database, vendor, device);
  }
  return std::nullopt;
}

}  // namespace vesk::PciIds
