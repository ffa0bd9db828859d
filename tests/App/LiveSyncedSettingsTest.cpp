/*
 * Sends one set of settings, as another machine would, through the live object and checks where it
 * lands: in the services, in the stored defaults and in what is read back. Both observers are
 * attached before the call, so the test can tell a change that was made from a value that was
 * already right.
 */
#include "App/LiveSyncedSettings.h"

#include <gtest/gtest.h>

#include "tests/App/Settings/SettingsHarness.h"

namespace vesk {
namespace {

using test::Harness;

TEST(LiveSyncedSettings, ReadsTheServicesAndAppliesOnlyWhatDiffers) {
  Harness h;
  EXPECT_EQ(h.live->syncedSettings(), SyncedSettings::factoryDefaults());

  bool heard = false;
  h.live->observeSyncedSettings(h.controller.get(), [&] { heard = true; });
  bool offlineAlertsTouched = false;
  QObject::connect(h.watchdog.get(), &ConnectionWatchdog::alertsEnabledChanged, [&] { offlineAlertsTouched = true; });

  // From another machine: unknown metric names dropped, the order completed, the set sorted.
  SyncedSettings remote = SyncedSettings::factoryDefaults();
  remote.version = 1;
  // The second "network" is dropped as a duplicate and "fan" as unknown, which leaves network and
  // gpu. The four metrics the list lacks then follow: cpu, memory, disk, temperature.
  remote.metricOrder = {"fan", "network", "gpu", "network"};
  remote.enabledMetrics = {"temperature", "fan", "cpu"};
  remote.latencyMonitoring = false;
  h.live->applySyncedSettings(remote);

  EXPECT_EQ(h.quiet.monitor->metricOrder(),
            (std::vector<SystemMetric>{SystemMetric::network, SystemMetric::gpu, SystemMetric::cpu, SystemMetric::memory,
                                       SystemMetric::disk, SystemMetric::temperature}));
  EXPECT_EQ(h.quiet.monitor->enabledMetrics(), (SystemMonitor::MetricSet{SystemMetric::cpu, SystemMetric::temperature}));
  EXPECT_FALSE(h.watchdog->latencyMonitoringEnabled());
  // The stored form has to match the cleaned order the monitor holds, not the list as it was sent.
  EXPECT_EQ(h.defaults.value("systemMetricOrder"),
            nlohmann::json({"network", "gpu", "cpu", "memory", "disk", "temperature"}));
  EXPECT_EQ(h.defaults.value("enabledSystemMetrics"), nlohmann::json({"cpu", "temperature"}));
  EXPECT_EQ(h.defaults.boolValue(ConnectionWatchdog::kLatencyKey), false);
  EXPECT_FALSE(offlineAlertsTouched);  // equal, so left alone
  EXPECT_TRUE(heard);

  // Afterwards the services give the applied values in their normal form.
  SyncedSettings expected = SyncedSettings::factoryDefaults();
  expected.metricOrder = {"network", "gpu", "cpu", "memory", "disk", "temperature"};
  expected.enabledMetrics = {"cpu", "temperature"};
  expected.latencyMonitoring = false;
  EXPECT_EQ(h.live->syncedSettings(), expected);
}

}  // namespace
}  // namespace vesk
