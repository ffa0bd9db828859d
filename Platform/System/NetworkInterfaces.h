#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::NetworkInterfaces {

// Facts about network interfaces from /proc/net, /sys/class/net and getifaddrs. The roots are
// parameters so tests run on fixture trees. Missing or malformed files answer "unavailable".

// The interface of the IPv4 default route with the lowest metric (the primary interface).
std::optional<std::string> primaryIPv4Interface(const std::filesystem::path& procRoot = "/proc");
std::optional<std::string> parseDefaultRoute(std::string_view routeTable);  // /proc/net/route text

// True when a default route (IPv4 or IPv6) leads through an interface that is up: the
// machine has a usable path to the network, whether or not the internet answers.
bool hasUsableDefaultRoute(const std::filesystem::path& procRoot = "/proc",
                           const std::filesystem::path& sysRoot = "/sys");

// The hardware address ("aa:bb:cc:dd:ee:ff"); none when absent or all zero.
std::optional<std::string> hardwareAddress(const std::string& interface, const std::filesystem::path& sysRoot = "/sys");
bool isWireless(const std::string& interface, const std::filesystem::path& sysRoot = "/sys");
// A physical Ethernet-type device (has a device link, ARP type 1), not a bridge, veth or tunnel.
bool isEthernet(const std::string& interface, const std::filesystem::path& sysRoot = "/sys");
// The Wi-Fi signal level in dBm from /proc/net/wireless; none when not reported.
std::optional<int> wifiSignalDBm(const std::string& interface, const std::filesystem::path& procRoot = "/proc");
std::optional<int> parseWirelessLevel(std::string_view wirelessTable, std::string_view interface);
// The first IPv4 address of the interface in dotted form (getifaddrs).
std::optional<std::string> ipv4Address(const std::string& interface);

}  // namespace vesk::NetworkInterfaces
