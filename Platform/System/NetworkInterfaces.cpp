/*
 * Answers questions about network interfaces from the kernel's route and wireless tables, sysfs
 * and getifaddrs(). The parse functions work on text alone, and thin wrappers read the matching
 * file and pass it on. The IPv4 default route is the starting point: its interface name is the key
 * for the address, type and signal lookups. Unreadable files lead to none or false.
 */
#include "Platform/System/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "Platform/System/KernelFiles.h"

namespace vesk::NetworkInterfaces {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> readFile(const fs::path& path) { return KernelFiles::read(path, 64 * 1024); }

std::string firstLine(std::string text) {
  const auto end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

std::vector<std::string> fields(std::string_view line) {
  const auto views = KernelFiles::fields(line);
  return {views.begin(), views.end()};
}

// Expects bare digits, as the route tables print them: a "0x" prefix, an empty text or trailing
// characters give none.
std::optional<unsigned long> hex(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr unsigned long kRouteUp = 0x1;
constexpr unsigned long kRouteReject = 0x200;

// A missing operstate file counts as down.
bool isUp(const std::string& interface, const fs::path& sysRoot) {
  const auto state = readFile(sysRoot / "class/net" / interface / "operstate");
  if (!state) return false;
  const auto value = firstLine(*state);
  // Tunnels and PPP links report "unknown" while they work.
  return value == "up" || value == "unknown";
}

}  // namespace

std::optional<std::string> parseDefaultRoute(std::string_view routeTable) {
  std::optional<std::string> best;
  unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
  KernelFiles::forEachLine(routeTable, [&](std::string_view line) {
    const auto f = fields(line);
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (f.size() < 8 || f[0] == "Iface") return;
    const auto destination = hex(f[1]);
    const auto flags = hex(f[3]);
    const auto mask = hex(f[7]);
    unsigned long metric = 0;
    // The metric is decimal, unlike the destination, flags and mask, which are hexadecimal.
    if (std::from_chars(f[6].data(), f[6].data() + f[6].size(), metric).ec != std::errc()) return;
    if (!destination || !flags || !mask || *destination != 0 || *mask != 0) return;
    if (!(*flags & kRouteUp) || (*flags & kRouteReject)) return;
    // The lowest metric wins, so 100 beats 600; on a tie the earlier line stays. Testing `best`
    // first lets a route with the largest possible metric be chosen when it is the only one.
    if (!best || metric < bestMetric) {
      best = f[0];
      bestMetric = metric;
    }
  });
  return best;
}

std::optional<std::string> primaryIPv4Interface(const fs::path& procRoot) {
  const auto table = readFile(procRoot / "net/route");
  return table ? parseDefaultRoute(*table) : std::nullopt;
}

bool hasUsableDefaultRoute(const fs::path& procRoot, const fs::path& sysRoot) {
  bool usable = false;
  if (const auto table = readFile(procRoot / "net/route")) {
    KernelFiles::forEachLine(*table, [&](std::string_view line) {
      // Passing one line at a time tests each default route by itself. On the whole table only the
      // lowest metric would come back, and a working second route would be missed if that
      // interface were down.
      const auto single = parseDefaultRoute(std::string(line));
      if (single && isUp(*single, sysRoot)) usable = true;
    });
  }
  if (usable) return true;
  // IPv6 is consulted only when no IPv4 default route is usable.
  if (const auto table = readFile(procRoot / "net/ipv6_route")) {
    KernelFiles::forEachLine(*table, [&](std::string_view line) {
      // dest plen src plen nexthop metric refcnt use flags device
      const auto f = fields(line);
      // 32 zeros with prefix length 00 is ::/0, the IPv6 default route. Entries on the loopback
      // device lead nowhere outside and don't count.
      if (f.size() < 10 || f[0] != std::string(32, '0') || f[1] != "00" || f[9] == "lo") return;
      const auto flags = hex(f[8]);
      if (flags && (*flags & kRouteUp) && !(*flags & kRouteReject) && isUp(f[9], sysRoot)) usable = true;
    });
  }
  return usable;
}

std::optional<std::string> hardwareAddress(const std::string& interface, const fs::path& sysRoot) {
  const auto text = readFile(sysRoot / "class/net" / interface / "address");
  if (!text) return std::nullopt;
  const auto address = firstLine(*text);
  // An address of only zeros, such as 00:00:00:00:00:00, means the interface has no real one.
  if (address.empty() || address.find_first_not_of("0:") == std::string::npos) return std::nullopt;
  return address;
}

bool isWireless(const std::string& interface, const fs::path& sysRoot) {
  std::error_code error;
  const auto base = sysRoot / "class/net" / interface;
  // Either entry is enough. The error overload keeps a failed lookup from throwing and makes it
  // count as absent.
  return fs::exists(base / "wireless", error) || fs::exists(base / "phy80211", error);
}

bool isEthernet(const std::string& interface, const fs::path& sysRoot) {
  std::error_code error;
  const auto base = sysRoot / "class/net" / interface;
  const auto type = readFile(base / "type");
  // Wi-Fi adapters have type 1 too, so callers that tell the two apart must ask isWireless()
  // first.
  return type && firstLine(*type) == "1" && fs::exists(base / "device", error);
}

std::optional<int> parseWirelessLevel(std::string_view wirelessTable, std::string_view interface) {
  std::optional<int> level;
  KernelFiles::forEachLine(wirelessTable, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto name = line.substr(0, colon);
    // The table pads names with leading spaces, which would make the comparison fail. min()
    // handles a name of spaces only, where the search returns npos.
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    if (name != interface) return;
    // status link level noise ...; values may carry a trailing '.'
    const auto f = fields(line.substr(colon + 1));
    // For "wlan0: 0000 54. -56. -256" the third field is "-56."; dropping the dot lets the whole
    // text parse, and the level is -56.
    if (f.size() < 3) return;
    std::string text = f[2];
    if (!text.empty() && text.back() == '.') text.pop_back();
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range check comes before rounding, so infinite, NaN or absurd values never reach
    // lround() and leave the level unset.
    if (error == std::errc() && end == text.data() + text.size() && value > -200 && value < 200) {
      level = static_cast<int>(std::lround(value));
    }
  });
  return level;
}

std::optional<int> wifiSignalDBm(const std::string& interface, const fs::path& procRoot) {
  const auto table = readFile(procRoot / "net/wireless");
  return table ? parseWirelessLevel(*table, interface) : std::nullopt;
}

std::optional<std::string> ipv4Address(const std::string& interface) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> result;
  // The loop ends through its condition at the first IPv4 address, so the list is still freed
  // below.
  for (const ifaddrs* entry = list; entry && !result; entry = entry->ifa_next) {
    // Entries may carry no address at all, so the pointer is tested before the family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || interface != entry->ifa_name) continue;
    char host[NI_MAXHOST + 1] = {};
    // NI_NUMERICHOST asks for the dotted form and avoids a name lookup that could block.
    if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) {
      result = host;
    }
  }
  ::freeifaddrs(list);
  return result;
}

}  // namespace vesk::NetworkInterfaces
