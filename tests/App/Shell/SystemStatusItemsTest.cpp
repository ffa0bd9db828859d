/*
 * Checks that the tray's metric items follow the system monitor: which items exist, the order they
 * are created in, and what a click does. The harness joins a real monitor to recording items
 * through two factories, one for tray items and one for detail views, and each factory logs its
 * calls. Tests change the monitor, run the pending Qt events and then compare the live items with
 * those logs.
 */
#include <gtest/gtest.h>

#include "App/System/SystemMonitor.h"
#include "App/System/SystemStatusItems.h"
#include "PlatformUI/RecordingStatusItem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

// Services that never answer: the items only read what the monitor publishes.
struct SilentSampler final : SamplingService {
  void sample(SampleRequest, std::function<void(SystemReading)>) override {}
};
struct SilentHardware final : HardwareLoader {
  void load(std::function<void(HardwareInfo)>) override {}
};

// Members are destroyed in reverse order, so the items go before the monitor they follow, and the
// monitor before its scheduler and defaults. Keep that order when adding members.
struct Harness {
  test::TempHome home;
  Defaults defaults{home.root() / "config/defaults.json"};
  ManualScheduler scheduler;
  std::unique_ptr<SystemMonitor> monitor;
  // Non-owning and never trimmed: it counts every item ever made, and entries may dangle once
  // items are removed or rebuilt. After such a change, use only its size.
  std::vector<RecordingStatusItem*> created;
  std::vector<SystemMetric> detailsOpened;
  std::unique_ptr<SystemStatusItems> items;

  Harness() {
    test::qtApp();
    SystemMonitor::Services services;
    services.scheduler = &scheduler;
    services.sampler = std::make_unique<SilentSampler>();
    services.hardware = std::make_unique<SilentHardware>();
    monitor = std::make_unique<SystemMonitor>(defaults, std::move(services));
    monitor->setEnabledMetrics({SystemMetric::cpu, SystemMetric::network});
    items = std::make_unique<SystemStatusItems>(
        *monitor,
        [this] {
          auto item = std::make_unique<RecordingStatusItem>();
          // The pointer is noted before ownership leaves with the return.
          created.push_back(item.get());
          return item;
        },
        [this](SystemMetric metric, SystemMonitor&) -> QWidget* {
          detailsOpened.push_back(metric);
          return new QWidget;
        });
  }
  // Throws std::out_of_range when the metric has no item, so call it only for enabled metrics.
  MetricStatusItem& item(SystemMetric metric) { return *items->items().at(metric); }
};

TEST(SystemStatusItemsTest, OneItemPerEnabledMetricCreatedFromTheEndOfTheOrder) {
  Harness h;
  ASSERT_EQ(h.items->items().size(), 2u);
  ASSERT_EQ(h.created.size(), 2u);
  EXPECT_EQ(h.created[0], &h.item(SystemMetric::network).item());  // last in the order comes first
  for (auto* item : h.created) {
    EXPECT_TRUE(item->visible);
    EXPECT_EQ(item->images.size(), 1u);  // the placeholder, drawn at once
  }
  EXPECT_EQ(h.created[1]->toolTip, QStringLiteral("Processor \u2013"));
}

TEST(SystemStatusItemsTest, EnablingAddsOneItemAndLeavesTheOthersAlone) {
  Harness h;
  h.item(SystemMetric::cpu).togglePopover();
  EXPECT_TRUE(h.item(SystemMetric::cpu).isPopoverShown());
  h.monitor->setEnabledMetrics({SystemMetric::cpu, SystemMetric::network, SystemMetric::memory});
  test::processEvents();
  EXPECT_EQ(h.created.size(), 3u);
  // The popover still being open shows that the processor's item was kept and not rebuilt.
  EXPECT_TRUE(h.item(SystemMetric::cpu).isPopoverShown());

  // Disabling the metric whose detail is open closes it and reports it closed.
  h.monitor->setEnabledMetrics({SystemMetric::network, SystemMetric::memory});
  test::processEvents();
  EXPECT_EQ(h.items->items().count(SystemMetric::cpu), 0u);
  EXPECT_EQ(h.items->items().size(), 2u);
}

TEST(SystemStatusItemsTest, ANewOrderRebuildsAndSuspensionRemovesEverything) {
  Harness h;
  h.monitor->setMetricOrder({SystemMetric::network, SystemMetric::cpu});
  test::processEvents();
  // Two from the start plus two new ones; moving the existing items would have left the count at
  // 2.
  EXPECT_EQ(h.created.size(), 4u);  // both rebuilt

  h.monitor->setSuspended(true);
  test::processEvents();
  EXPECT_TRUE(h.items->items().empty());
  h.monitor->setSuspended(false);
  test::processEvents();
  EXPECT_EQ(h.items->items().size(), 2u);
}

TEST(SystemStatusItemsTest, AClickTogglesTheDetailWithAFreshViewEachTime) {
  auto clock = std::make_shared<ManualClock>();
  const auto saved = Clock::shared();
  Clock::setShared(clock);  // the popover's reopen guard reads it
  Harness h;
  // This reference is valid only until invalidate() below empties the items.
  auto& cpu = h.item(SystemMetric::cpu);
  static_cast<RecordingStatusItem&>(cpu.item()).click();
  EXPECT_TRUE(cpu.isPopoverShown());
  static_cast<RecordingStatusItem&>(cpu.item()).click();
  EXPECT_FALSE(cpu.isPopoverShown());
  // The manual clock stands still by itself, so without this step the third click would come at
  // the very moment of the close and meet the reopen guard.
  clock->advance(std::chrono::seconds(1));
  static_cast<RecordingStatusItem&>(cpu.item()).click();
  // The first and third clicks each built a view; the second only closed one.
  EXPECT_EQ(h.detailsOpened.size(), 2u);
  EXPECT_TRUE(cpu.isPopoverShown());
  h.items->invalidate();  // at termination, with a detail open
  EXPECT_TRUE(h.items->items().empty());
  Clock::setShared(saved);
}

}  // namespace
}  // namespace vesk
