#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/System/SystemRoots.h"

namespace vesk {

// The primary interface as the network detail shows it; every fact may be missing.
struct NetworkInterfaceInfo {
  std::optional<std::string> bsdName;      // the interface name (eth0, wlp2s0)
  std::optional<std::string> displayName;  // "Wi-Fi" or "Ethernet", localised
  std::optional<std::string> macAddress;
  std::optional<std::string> localIPv4;
  std::optional<int> wifiRSSI;             // dBm, Wi-Fi only, never 0
  bool operator==(const NetworkInterfaceInfo&) const = default;
};

// Reads the facts of the interface that carries the IPv4 default route. Synchronous and
// blocking (run it off the main thread); never fails: no default route (offline) gives the
// all-absent value.
namespace NetworkInfoReader {
struct Sources {
  std::filesystem::path procRoot = SystemRoots::forThisMachine().proc;
  std::filesystem::path sysRoot = SystemRoots::forThisMachine().sys;
  std::function<std::optional<std::string>(const std::string& interface)> ipv4Address;  // none = getifaddrs
};
NetworkInterfaceInfo read();
NetworkInterfaceInfo read(const Sources& sources);
}  // namespace NetworkInfoReader

}  // namespace vesk
