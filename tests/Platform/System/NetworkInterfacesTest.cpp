/*
 * Checks how the default route is chosen and what is read about an interface, using recorded proc
 * and sys folders and a few literal lines. The route comes from proc and the interface state from
 * sys, so a usable path needs both to agree. The last test starts the link monitor and waits for
 * its first report; only the loopback test asks the running system.
 */
#include "Platform/System/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Platform/System/NetworkLinkMonitor.h"

namespace vesk {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(VESK_FIXTURES_DIR) / "procs-net";
const auto kWifiProc = kFixtures / "wifi/proc";
const auto kSys = kFixtures / "wifi/sys";

TEST(NetworkInterfaces, PrimaryIsTheDefaultRouteWithTheLowestMetric) {
  EXPECT_EQ(NetworkInterfaces::primaryIPv4Interface(kWifiProc), "wlp2s0");
  EXPECT_EQ(NetworkInterfaces::primaryIPv4Interface(kFixtures / "wired/proc"), "eth0");
  EXPECT_EQ(NetworkInterfaces::primaryIPv4Interface(kFixtures / "offline/proc"), std::nullopt);
  EXPECT_EQ(NetworkInterfaces::primaryIPv4Interface("/nonexistent"), std::nullopt);
  // A default route that is not up, or rejects, does not count; garbage lines are skipped.
  EXPECT_EQ(NetworkInterfaces::parseDefaultRoute("eth0\t00000000\t0\t0000\t0\t0\t0\t00000000\n"), std::nullopt);
  // Flags are hexadecimal. 0201 combines up (0001) with reject (0200), so the route is refused
  // although it is up.
  EXPECT_EQ(NetworkInterfaces::parseDefaultRoute("eth0\t00000000\t0\t0201\t0\t0\t0\t00000000\n"), std::nullopt);
  // The flags 0003 would be accepted; it is the unreadable metric zz that makes this line garbage.
  EXPECT_EQ(NetworkInterfaces::parseDefaultRoute("x y\nwlan0\t00000000\t0\t0003\t0\t0\tzz\t00000000\n"), std::nullopt);
}

TEST(NetworkInterfaces, UsablePathNeedsADefaultRouteThroughAnInterfaceThatIsUp) {
  EXPECT_TRUE(NetworkInterfaces::hasUsableDefaultRoute(kWifiProc, kSys));
  EXPECT_FALSE(NetworkInterfaces::hasUsableDefaultRoute(kFixtures / "wired/proc", kSys));  // eth0 is down
  EXPECT_FALSE(NetworkInterfaces::hasUsableDefaultRoute(kFixtures / "offline/proc", kSys));
  // The monitor can answer before start() is called.
  EXPECT_FALSE(NetworkLinkMonitor(kFixtures / "offline/proc", kSys).isSatisfied());
}

TEST(NetworkInterfaces, InterfaceFacts) {
  EXPECT_EQ(NetworkInterfaces::hardwareAddress("wlp2s0", kSys), "a4:c3:f0:12:34:56");
  EXPECT_EQ(NetworkInterfaces::hardwareAddress("eth0", kSys), std::nullopt);  // all zero
  EXPECT_EQ(NetworkInterfaces::hardwareAddress("nope", kSys), std::nullopt);
  EXPECT_TRUE(NetworkInterfaces::isWireless("wlp2s0", kSys));
  EXPECT_FALSE(NetworkInterfaces::isWireless("eth0", kSys));
  EXPECT_TRUE(NetworkInterfaces::isEthernet("eth0", kSys));
  EXPECT_FALSE(NetworkInterfaces::isEthernet("docker0", kSys));  // no device behind it
  EXPECT_EQ(NetworkInterfaces::wifiSignalDBm("wlp2s0", kWifiProc), -56);
  EXPECT_EQ(NetworkInterfaces::wifiSignalDBm("eth0", kWifiProc), std::nullopt);
  // The level after the link quality is not a number, so the line gives nothing and the noise
  // value -256 is not taken in its place.
  EXPECT_EQ(NetworkInterfaces::parseWirelessLevel("wlan0: 0000 54. garbage -256\n", "wlan0"), std::nullopt);
}

TEST(NetworkInterfaces, LoopbackHasAnIPv4Address) {
  EXPECT_EQ(NetworkInterfaces::ipv4Address("lo"), "127.0.0.1");
  EXPECT_EQ(NetworkInterfaces::ipv4Address("no-such-interface"), std::nullopt);
}

TEST(NetworkLinkMonitor, ReportsTheCurrentStateAtStart) {
  NetworkLinkMonitor monitor(kWifiProc, kSys);
  std::mutex lock;
  std::condition_variable reported;
  std::optional<bool> state;
  // The callback may run on another thread, so the state is written under the mutex that the wait
  // below uses.
  monitor.start([&](bool satisfied) {
    std::lock_guard guard(lock);
    state = satisfied;
    reported.notify_all();
  });
  std::unique_lock guard(lock);
  // The predicate covers a report that arrives before the wait begins; a notification alone would
  // be missed then. The five seconds only bound a failure.
  ASSERT_TRUE(reported.wait_for(guard, std::chrono::seconds(5), [&] { return state.has_value(); }));
  EXPECT_TRUE(*state);
  // The mutex is released first, because a callback still running needs it and could not finish
  // during stop(). The callback refers to locals declared after the monitor, which are destroyed
  // before it, so stop() comes while they exist.
  guard.unlock();
  monitor.stop();
}

}  // namespace
}  // namespace vesk
