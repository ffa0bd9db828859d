#include <gtest/gtest.h>

#include <QPointer>

#include "App/System/SystemMonitor.h"
#include "App/System/SystemStatusItems.h"
#include "PlatformUI/Popover.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingStatusItem.h"
#include "tests/support/QuietMonitor.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

struct Harness {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  test::QuietMonitor quiet;
  SystemMonitor& monitor = *quiet.monitor;
  std::vector<RecordingStatusItem*> created;
  std::vector<SystemMetric> detailsOpened;
  std::vector<QPointer<QWidget>> views;
  std::unique_ptr<SystemStatusItems> items;

  Harness() {
    test::qtApp();
    monitor.setEnabledMetrics({SystemMetric::cpu, SystemMetric::network});
    items = std::make_unique<SystemStatusItems>(
        monitor,
        [this](SystemMetric) {
          auto item = std::make_unique<RecordingStatusItem>();
          created.push_back(item.get());
          return item;
        },
        [this](SystemMetric metric) -> QWidget* {
          detailsOpened.push_back(metric);
          views.emplace_back(new QWidget);
          return views.back();
        },
        clock);
  }
  ~Harness() { items.reset(); }
  MetricStatusItem& item(SystemMetric metric) { return *items->items().at(metric); }
  RecordingStatusItem& trayItem(SystemMetric metric) { return static_cast<RecordingStatusItem&>(item(metric).item()); }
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
  h.monitor.setEnabledMetrics({SystemMetric::cpu, SystemMetric::network, SystemMetric::memory});
  test::processEvents();
  EXPECT_EQ(h.created.size(), 3u);
  EXPECT_TRUE(h.item(SystemMetric::cpu).isPopoverShown());

  // Disabling the metric whose detail is open closes it and reports it closed.
  h.monitor.setEnabledMetrics({SystemMetric::network, SystemMetric::memory});
  test::processEvents();
  EXPECT_EQ(h.items->items().count(SystemMetric::cpu), 0u);
  EXPECT_EQ(h.items->items().size(), 2u);
  EXPECT_EQ(h.quiet.closes, 1);
}

TEST(SystemStatusItemsTest, ANewOrderRebuildsAndSuspensionRemovesEverything) {
  Harness h;
  h.monitor.setMetricOrder({SystemMetric::network, SystemMetric::cpu});
  test::processEvents();
  EXPECT_EQ(h.created.size(), 4u);  // both rebuilt

  h.monitor.setSuspended(true);
  test::processEvents();
  EXPECT_TRUE(h.items->items().empty());
  h.monitor.setSuspended(false);
  test::processEvents();
  EXPECT_EQ(h.items->items().size(), 2u);
}

// Steps: c = click the item, x = click elsewhere (the popup closes itself), w = wait past the
// reopen guard, t = tear everything down (application quits).
TEST(SystemStatusItemsTest, EachOpeningGetsAFreshViewAndExactlyOneClose) {
  struct Case {
    const char* steps;
    int opens;
    int closes;
    bool shownAtEnd;
  };
  const Case cases[] = {
      {"c", 1, 0, true},
      {"cwc", 1, 1, false},
      {"cwcwc", 2, 1, true},
      {"cwcwct", 2, 2, false},  // open, close, open, teardown
      {"cwct", 1, 1, false},    // a teardown of a closed detail has nothing left to report
      {"cxc", 1, 1, false},     // the click on the item that closed it does not reopen it
      {"cxwc", 2, 1, true},
      {"wcxt", 1, 1, false},
      {"t", 0, 0, false},
  };
  for (const auto& c : cases) {
    Harness h;
    auto& cpu = h.item(SystemMetric::cpu);
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'c': h.trayItem(SystemMetric::cpu).click(); break;
        case 'x': cpu.popover().hide(); break;
        case 'w': h.clock->advance(Popover::kReopenGuard); break;
        case 't': h.items->invalidate(); break;
      }
    }
    const bool tornDown = h.items->items().empty();
    EXPECT_EQ(static_cast<int>(h.detailsOpened.size()), c.opens) << c.steps;
    EXPECT_EQ(h.quiet.closes, c.closes) << c.steps;
    if (!tornDown) {
      EXPECT_EQ(cpu.isPopoverShown(), c.shownAtEnd) << c.steps;
      EXPECT_EQ(cpu.popover().content() != nullptr, c.shownAtEnd) << c.steps;
    }
    // Every closed opening's view (and what it owned) is gone; the open one is on screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (size_t i = 0; i < h.views.size(); ++i) {
      const bool current = c.shownAtEnd && i + 1 == h.views.size();
      EXPECT_EQ(h.views[i].isNull(), !current) << c.steps << " view " << i;
      if (current) {
        EXPECT_TRUE(h.views[i]->isVisible()) << c.steps;
      }
    }
  }
}

}  // namespace
}  // namespace vesk
