/*
 * Checks the combined facts about the primary interface: name, kind, hardware address, IPv4
 * address and signal. The scenarios differ only in their proc folder and share one sys folder.
 */
#include "Platform/System/NetworkFacts.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(VESK_FIXTURES_DIR) / "procs-net";

// The address lookup is replaced by a function that builds the last number from the length of the
// name, so wlp2s0 gives 192.168.1.6. This proves that the chosen interface was passed on, without
// depending on the machine's own addresses.
NetworkInfoReader::Sources sources(const std::string& proc) {
  return {kFixtures / proc / "proc", kFixtures / "wifi/sys",
          [](const std::string& interface) { return std::optional<std::string>("192.168.1." + std::to_string(interface.size())); }};
}

TEST(NetworkInfoReader, WifiPrimaryInterface) {
  const auto info = NetworkInfoReader::read(sources("wifi"));
  const NetworkInterfaceInfo expected{"wlp2s0", "Wi-Fi", "a4:c3:f0:12:34:56", "192.168.1.6", -56};
  EXPECT_EQ(info, expected);
}

TEST(NetworkInfoReader, EthernetHasNoSignalAndWifiReportingZeroNeither) {
  const auto wired = NetworkInfoReader::read(sources("wired"));
  EXPECT_EQ(wired.bsdName, "eth0");
  EXPECT_EQ(wired.displayName, "Ethernet");
  EXPECT_EQ(wired.macAddress, std::nullopt);
  EXPECT_EQ(wired.wifiRSSI, std::nullopt);
  EXPECT_EQ(NetworkInfoReader::read(sources("quiet-wifi")).wifiRSSI, std::nullopt);
}

TEST(NetworkInfoReader, OfflineGivesNothing) {
  EXPECT_EQ(NetworkInfoReader::read(sources("offline")), NetworkInterfaceInfo{});
}

}  // namespace
}  // namespace vesk
