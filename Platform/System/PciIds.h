#pragma once
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Names of PCI devices from the PCI id database (pci.ids, Debian's pci.ids package):
// "<vendor id>  <vendor name>" lines, each followed by tab-indented "<device id>  <device name>"
// lines (and doubly indented subsystem lines, which are skipped).
namespace PciIds {

// Where Debian and others install the database.
std::vector<std::filesystem::path> defaultLocations();

// "<vendor name> <device name>", or none when the database lacks the vendor or the device.
std::optional<std::string> deviceName(std::istream& database, uint16_t vendor, uint16_t device);
// The same from the first readable database of `locations`.
std::optional<std::string> deviceName(const std::vector<std::filesystem::path>& locations, uint16_t vendor,
                                      uint16_t device);

}  // namespace PciIds
}  // namespace vesk
