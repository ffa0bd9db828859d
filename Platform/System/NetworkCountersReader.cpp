/*
 * Collects receive and transmit byte counters for network interfaces listed in sysfs. read()
 * applies the cheap filters first (device link, type, up flag) and only then reads the index and
 * the counters. An interface is added only when all of its values parse, so no entry is half
 * filled.
 */
#include "Platform/System/NetworkCountersReader.h"

#include <unistd.h>

#include "Platform/System/KernelFiles.h"

namespace vesk {

namespace {
constexpr uint64_t arphrdEther = 1;
constexpr uint64_t iffUp = 0x1;

std::optional<uint64_t> hexFlags(const std::filesystem::path& path) {
  auto line = KernelFiles::readLine(path);
  if (!line || !line->starts_with("0x")) return std::nullopt;
  try {
    size_t used = 0;
    uint64_t value = std::stoull(line->substr(2), &used, 16);
    // `used` excludes the two prefix characters. "0x1003" gives 4 + 2 = 6, the full length;
    // trailing characters break the equality.
    if (used + 2 != line->size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

std::vector<InterfaceCounters> NetworkCountersReader::read(const std::filesystem::path& sysRoot) {
  std::vector<InterfaceCounters> result;
  const auto net = sysRoot / "class" / "net";
  for (const std::string& name : KernelFiles::list(net)) {
    const auto dir = net / name;
    // Physical NICs have a device link; veth, bridges, tunnels and loopback do not.
    if (::access((dir / "device").c_str(), F_OK) != 0) continue;
    // A missing type file also compares unequal and skips the interface.
    if (KernelFiles::readUnsigned(dir / "type") != arphrdEther) continue;
    auto flags = hexFlags(dir / "flags");
    if (!flags || !(*flags & iffUp)) continue;
    auto index = KernelFiles::readUnsigned(dir / "ifindex");
    auto received = KernelFiles::readUnsigned(dir / "statistics" / "rx_bytes");
    auto sent = KernelFiles::readUnsigned(dir / "statistics" / "tx_bytes");
    if (!index || !received || !sent) continue;
    result.push_back({static_cast<int>(*index), name, *received, *sent});
  }
  return result;
}

}  // namespace vesk
