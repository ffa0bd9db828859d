#include "App/DiskHistory/DiskHistoryFeature.h"

#include <gtest/gtest.h>

#include "Core/DiskHistory/DiskHistoryAlert.h"
#include "tests/support/RecordingNotifier.h"

namespace vesk {
namespace {

TEST(DiskHistoryFeature, TheAlertGoesThroughTheAppsNotifier) {
  const DiskHistoryComparison loss{1'000, 2'200, 31'000'000'000};
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available ? "a notification service" : "none");
    auto notifier = std::make_shared<test::RecordingNotifier>();
    notifier->available = available;
    const DiskHistoryNotifications notifications = DiskHistoryFeature::notifications(notifier, [] { return "en"; });
    std::vector<bool> answers;
    notifications.canDeliver([&](bool can) { answers.push_back(can); });
    notifications.deliver(loss, [&](bool delivered) { answers.push_back(delivered); });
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
  busy.cpu = CPULoad{0.25, 0.125, {}};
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
}  // namespace vesk
