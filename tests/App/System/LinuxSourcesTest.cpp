/*
 * Checks readings taken from Linux's proc and sys trees, from parsing up to a published sample.
 * The parsing tests write small fake trees, point LinuxSystemSources, TemperatureSensors or a
 * SystemSampler built from both at the roots, and compare the results with values worked out by
 * hand. Rewriting or removing a file between two calls on one object shows what is read afresh and
 * what was settled at construction. The last test runs a SystemMonitor on the real machine
 * instead, and needs the Qt event loop to deliver its reading.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "App/System/LinuxMonitorServices.h"
#include "App/System/LinuxSystemSources.h"
#include "App/System/SystemSampler.h"
#include "App/System/SystemMonitor.h"
#include "App/System/TemperatureSensors.h"
#include "tests/App/System/PrivateScreens.h"
#include "tests/support/FakeTree.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using test::FakeTree;

TEST(LinuxSystemSourcesTest, TicksFoldInterruptsIntoSystemAndWaitingIntoIdle) {
  FakeTree proc, sys;
  // user nice system idle iowait irq softirq steal
  proc.write("stat", "cpu  9 9 9 9\ncpu0 10 2 30 400 5 6 7 8\n");
  LinuxSystemSources sources(proc.root(), sys.root());
  // CPUTicks lists user, system, idle, nice. System is 30 + irq 6 + softirq 7 = 43, and idle is
  // 400 + iowait 5 + steal 8 = 413. The summed "cpu" line gives no entry of its own, so one core
  // yields one element.
  EXPECT_EQ(sources.cpuTicks(), (std::vector<CPUTicks>{{10, 43, 413, 2}}));

  // Counters past 2^32 wrap like 32-bit counters.
  proc.write("stat", "cpu0 4294967306 0 0 0\n");
  // 4294967306 is 2^32 + 10, so the low 32 bits leave 10.
  EXPECT_EQ(sources.cpuTicks().at(0).user, 10u);
}

TEST(LinuxSystemSourcesTest, CountersAreKeyedByDiskNameAndInterfaceIndex) {
  FakeTree proc, sys;
  proc.write("diskstats", " 259 0 nvme0n1 10 0 100 0 20 0 200 0 0 0 0\n");
  sys.write("block/nvme0n1/device", "")
      .write("class/net/wlan0/device", "")
      .write("class/net/wlan0/type", "1\n")
      .write("class/net/wlan0/flags", "0x1003\n")
      .write("class/net/wlan0/ifindex", "3\n")
      .write("class/net/wlan0/statistics/rx_bytes", "1000\n")
      .write("class/net/wlan0/statistics/tx_bytes", "500\n");
  LinuxSystemSources sources(proc.root(), sys.root(), sys.root());
  auto disk = sources.diskBytes();
  // Diskstats counts sectors of 512 bytes: 100 read give 51200 and 200 written give 102400. Reads
  // land in received and writes in sent, the same shape the network counters use.
  EXPECT_EQ(disk.received, (CounterMap{{"nvme0n1", 51200}}));
  EXPECT_EQ(disk.sent, (CounterMap{{"nvme0n1", 102400}}));
  auto network = sources.networkBytes();
  // The key is the text of ifindex, not the name wlan0.
  EXPECT_EQ(network.received, (CounterMap{{"3", 1000}}));
  EXPECT_EQ(network.totalSent(), 500u);
  EXPECT_TRUE(sources.diskSpace());
  EXPECT_FALSE(sources.memory());  // no meminfo in the fake tree
  EXPECT_FALSE(sources.gpuUtilization());
}

TEST(TemperatureSensorsTest, KeySensorsNeedAPlausibleValueAtDiscovery) {
  FakeTree sys;
  sys.write("class/hwmon/hwmon0/name", "coretemp\n")
      .write("class/hwmon/hwmon0/temp1_input", "0\n")  // implausible at discovery
      .write("class/hwmon/hwmon0/temp2_input", "55000\n")
      .write("class/hwmon/hwmon1/name", "amdgpu\n")
      .write("class/hwmon/hwmon1/temp1_input", "131000\n")
      .write("class/hwmon/hwmon2/name", "nvme\n")
      .write("class/hwmon/hwmon2/temp1_input", "0\n");  // device sensors keep any value
  // Construction is the discovery step: it decides which key sensors exist from the values they
  // hold now, so the files must be written before it.
  TemperatureSensors sensors(sys.root());
  ASSERT_TRUE(sensors.hasKeySensors());
  sys.write("class/hwmon/hwmon0/temp1_input", "60000\n");
  // temp1 reads a believable 60 degrees by now but stays out, because it read 0 at discovery.
  // temp2's 55000 thousandths of a degree become 55. The amdgpu sensor's 131 degrees were ruled
  // out the same way, which leaves the "Tg" group empty.
  EXPECT_EQ(sensors.readKeySensors("Tp"), (std::vector<SensorReading>{{"Tp coretemp temp2", 55}}));
  EXPECT_TRUE(sensors.readKeySensors("Tg").empty());
  EXPECT_EQ(sensors.readDeviceSensors(), (std::vector<SensorReading>{{"NAND nvme temp1", 0}}));

  sys.remove("class/hwmon/hwmon0");  // vanished
  // A sensor found at discovery whose file is gone drops out of the result instead of repeating
  // its last value.
  EXPECT_TRUE(sensors.readKeySensors("Tp").empty());

  FakeTree empty;
  EXPECT_FALSE(TemperatureSensors(empty.root()).hasKeySensors());
}

// Which tray values can never come: graphics without any busy file (a card that exists but
// cannot answer now still has one), temperature without a processor sensor.
TEST(LinuxSystemSourcesTest, AMetricIsUnavailableOnlyWhenItsSourceIsMissingAltogether) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    std::set<SystemMetric> unavailable;
  } cases[] = {
      {"no hwmon, no busy file", {{"class/drm/card0/device/vendor", "0x8086\n"}},
       {SystemMetric::gpu, SystemMetric::temperature}},
      {"a busy file that does not read now, a processor sensor",
       {{"class/drm/card1/device/gpu_busy_percent", ""},
        {"class/hwmon/hwmon0/name", "k10temp\n"},
        {"class/hwmon/hwmon0/temp1_input", "48000\n"}},
       {}},
      {"a connector's busy file is not a card's; only storage and graphics sensors",
       {{"class/drm/card0-DP-1/device/gpu_busy_percent", "3\n"},
        {"class/hwmon/hwmon0/name", "nvme\n"},
        {"class/hwmon/hwmon0/temp1_input", "40000\n"},
        {"class/hwmon/hwmon1/name", "amdgpu\n"},
        {"class/hwmon/hwmon1/temp1_input", "50000\n"}},
       {SystemMetric::gpu, SystemMetric::temperature}},
  };
  for (const auto& c : cases) {
    FakeTree proc, sys;
    for (const auto& [path, text] : c.files) sys.write(path, text);
    SystemSampler sampler(std::make_unique<LinuxSystemSources>(proc.root(), sys.root(), sys.root()),
                          std::make_unique<TemperatureSensors>(sys.root()), std::make_shared<SystemClock>());
    // The sets must match exactly. The proc tree is empty in each case, yet processor and memory
    // are not listed: having nothing to read there now does not make them unavailable.
    EXPECT_EQ(sampler.unavailableMetrics(), c.unavailable) << c.name;
  }
}

// The whole chain on this machine: the queue samples off the main thread and the reading
// arrives through the event loop.
TEST(SystemMonitorOnThisMachineTest, PublishesAReadingFromTheSamplerQueue) {
  test::qtApp();
  test::TempHome home;
  test::PrivateScreens screens;
  Defaults defaults(home.root() / "defaults.json");
  // The monitor is built on defaults, whose file lies in the temporary home, so it is declared
  // last and destroyed first.
  SystemMonitor monitor(defaults, screens.monitorDependencies());
  monitor.start();
  ASSERT_TRUE(test::waitUntil([&] { return monitor.reading().has_value(); })) << "no first sample";
  EXPECT_TRUE(monitor.reading()->memory);
  EXPECT_TRUE(monitor.reading()->disk);
  EXPECT_FALSE(monitor.reading()->cpu);  // the first sample has no previous ticks
  EXPECT_EQ(monitor.history().count(SystemMetric::memory), 1u);
  monitor.stop();
  // Timers cancelled by stop() are deleted later; let that happen before the app goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
