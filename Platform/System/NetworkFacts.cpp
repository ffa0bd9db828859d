/*
 * Combines the single lookups of NetworkInterfaces into one description of the interface behind
 * the IPv4 default route. The route lookup comes first because the other lookups need its name.
 */
#include "Platform/System/NetworkFacts.h"

#include "Platform/StringTable.h"
#include "Platform/System/NetworkInterfaces.h"

namespace vesk::NetworkInfoReader {

NetworkInterfaceInfo read() { return read(Sources{}); }

NetworkInterfaceInfo read(const Sources& sources) {
  NetworkInterfaceInfo info;
  const auto name = NetworkInterfaces::primaryIPv4Interface(sources.procRoot);
  if (!name) return info;
  info.bsdName = name;
  const bool wireless = NetworkInterfaces::isWireless(*name, sources.sysRoot);
  if (wireless) {
    info.displayName = localized("Wi-Fi");
    // A level of 0 is treated as no reading, so the signal stays absent.
    if (const auto level = NetworkInterfaces::wifiSignalDBm(*name, sources.procRoot); level && *level != 0) {
      info.wifiRSSI = level;
    }
  } else if (NetworkInterfaces::isEthernet(*name, sources.sysRoot)) {
    info.displayName = localized("Ethernet");
  }
  info.macAddress = NetworkInterfaces::hardwareAddress(*name, sources.sysRoot);
  // A supplied function replaces the system query, even when it returns none.
  info.localIPv4 = sources.ipv4Address ? sources.ipv4Address(*name) : NetworkInterfaces::ipv4Address(*name);
  return info;
}

}  // namespace vesk::NetworkInfoReader
