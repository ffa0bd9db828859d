#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk {

struct InterfaceCounters {
  int index = 0;  // ifindex
  std::string name;
  uint64_t receivedBytes = 0;
  uint64_t sentBytes = 0;
  bool operator==(const InterfaceCounters&) const = default;
};

namespace NetworkCountersReader {
// Byte counters of the interfaces under <sysRoot>/class/net that are up, of Ethernet type
// (ARPHRD_ETHER, Wi-Fi included) and backed by a physical device, so loopback, tunnels,
// bridges, veth and other virtual interfaces are left out. Interfaces whose files cannot be
// read are skipped.
std::vector<InterfaceCounters> read(const std::filesystem::path& sysRoot);
}  // namespace NetworkCountersReader

}  // namespace vesk
