/*
 * Checks how the disk history feature is tied to the rest of the app. Alerts must come out of the
 * shared notifier, the processor load must be derived from the system reading, the switches must
 * read and write the app's settings, and the service must start the environment's sleep and screen
 * saver watchers. Recording fakes stand in for the notifier and the watchers, so each test looks
 * at what reached them.
 */
#include "App/DiskHistory/DiskHistoryFeature.h"

#include <gtest/gtest.h>

#include "App/DiskHistory/DiskGrowthSettings.h"
#include "App/System/MetricTrayModel.h"
#include "Core/DiskHistory/DiskHistoryAlert.h"
#include "Platform/Defaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/RecordingNotifier.h"

namespace vesk {
namespace {

TEST(DiskHistoryFeature, TheAlertGoesThroughTheAppsNotifier) {
  // From second 1,000 to 2,200 is 1,200 seconds, the 20 minutes of the message, and a positive
  // 31,000,000,000 bytes is a loss of 31 GB.
  const DiskHistoryComparison loss{1'000, 2'200, 31'000'000'000};
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available ? "a notification service" : "none");
    auto notifier = std::make_shared<test::RecordingNotifier>();
    notifier->available = available;
    const DiskHistoryNotifications notifications = DiskHistoryFeature::notifications(notifier, [] { return "en"; });
    std::vector<bool> answers;
    notifications.canDeliver([&](bool can) { answers.push_back(can); });
    notifications.deliver(loss, [&](bool delivered) { answers.push_back(delivered); });
    // The question and the delivery each answer once, in this order and before the calls return.
    // Both repeat whether the service is available, so a failed delivery is reported and not
    // dropped.
    EXPECT_EQ(answers, (std::vector<bool>{available, available}));
    if (!available) {
      EXPECT_TRUE(notifier->shown.empty());
      continue;
    }
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0], (test::RecordingNotifier::Notification{
                                      "disk-growth-loss", "Disk space is shrinking quickly",
                                      "Available space dropped by 31 GB in 20 minutes. Open Disk → Cleanup → Disk "
                                      "growth in Vesk to review it."}));
  }
}

TEST(DiskHistoryFeature, ProcessorUseIsTheReadingsUserAndSystemShare) {
  SystemReading busy;
  // 0.25 and 0.125 are exact in binary, so their sum 0.375 can be compared without a tolerance.
  busy.cpu = CPULoad{0.25, 0.125, {}};
  // Its processor part stays unset. The result must then be empty and not 0, which would read as
  // an idle machine.
  SystemReading noProcessor;
  const struct {
    const char* name;
    std::optional<SystemReading> reading;
    std::optional<double> use;
  } cases[] = {
      {"no reading yet", std::nullopt, std::nullopt},
      {"no processor part", noProcessor, std::nullopt},
      {"a reading", busy, 0.375},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskHistoryFeature::processorUse(c.reading), c.use) << c.name;
}

}  // namespace
namespace {
// A system monitor that has no reading yet.
struct NoReadings final : MetricTrayModel {
  bool isSuspended() const override { return false; }
  const std::set<SystemMetric>& enabledMetrics() const override { return enabled; }
  const std::vector<SystemMetric>& metricOrder() const override { return order; }
  const std::optional<SystemReading>& reading() const override { return none; }
  const std::optional<std::set<SystemMetric>>& unavailableMetrics() const override { return unavailable; }
  void detailDidOpen(SystemMetric) override {}
  void detailDidClose(SystemMetric) override {}
  // Drops the callback, so the feature never hears of a change from this monitor.
  void observe(QObject*, std::function<void()>) override {}
  // The accessors return references, so the values have to live in the object.
  std::set<SystemMetric> enabled;
  std::vector<SystemMetric> order;
  std::optional<SystemReading> none;
  std::optional<std::set<SystemMetric>> unavailable;
};
}  // namespace

// The feature keeps its switches in the app's settings and watches the machine's sleep and the
// screen saver through the environment's one watcher of each.
TEST(DiskHistoryFeature, ItsSwitchesAreTheAppsSettingsAndItsSleepWatchersTheEnvironments) {
  test::TestEnvironment test;
  // Written before the feature is built, so the switch has to pick up a stored value. The other
  // key is left alone and its switch reads as on.
  test.defaults.set(DiskGrowthSettings::kAlertsKey, false);
  NoReadings system;
  DiskHistoryFeature feature(test.environment, system);
  EXPECT_TRUE(feature.switches().isEnabled());
  EXPECT_FALSE(feature.switches().alertsEnabled());
  // The change must reach the settings at once, as the next line reads the stored key back.
  feature.switches().setEnabled(false);
  EXPECT_EQ(test.defaults.boolValue(DiskGrowthSettings::kEnabledKey), false);

  feature.service().start();
  // The counts are exactly one, so a single start() must not start either watcher twice.
  EXPECT_EQ(test.machineSleep->starts, 1);
  EXPECT_EQ(test.screenSaver->starts, 1);
  feature.service().stop();
}

}  // namespace vesk
