#include <gtest/gtest.h>

#include <QPointer>

#include "App/System/LinuxMonitorServices.h"
#include "App/System/MetricIcon.h"
#include "App/System/SystemMonitor.h"
#include "App/System/SystemStatusItems.h"
#include "PlatformUI/Popover.h"
#include "tests/support/FakeLinkWatcher.h"
#include "tests/support/FakeScreenWatcher.h"
#include "tests/support/FakeSystemSources.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"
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
  // The panel as a StatusNotifierItem host keeps it: each item placed after those already shown.
  std::vector<SystemMetric> panel;
  std::vector<SystemMetric> detailsOpened;
  std::vector<QPointer<QWidget>> views;
  std::unique_ptr<SystemStatusItems> items;

  Harness() {
    test::qtApp();
    monitor.setEnabledMetrics({SystemMetric::cpu, SystemMetric::network});
    items = std::make_unique<SystemStatusItems>(
        monitor,
        [this](SystemMetric metric) {
          auto item = std::make_unique<RecordingStatusItem>();
          item->onVisible = [this, metric](bool shown) {
            if (shown) panel.push_back(metric);
            else std::erase(panel, metric);
          };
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
  EXPECT_EQ(h.created.size(), 4u);  // memory, and network again behind it
  EXPECT_TRUE(h.item(SystemMetric::cpu).isPopoverShown());

  // Disabling the metric whose detail is open closes it and reports it closed.
  h.monitor.setEnabledMetrics({SystemMetric::network, SystemMetric::memory});
  test::processEvents();
  EXPECT_EQ(h.items->items().count(SystemMetric::cpu), 0u);
  EXPECT_EQ(h.items->items().size(), 2u);
  EXPECT_EQ(h.quiet.closes, 1);
}

// A host puts a new item after those it shows: a metric switched off and on again comes back at
// its place in the Settings order, not at the end of the panel, whatever the order is.
TEST(SystemStatusItemsTest, AMetricSwitchedOffAndOnKeepsItsPlaceInTheOrder) {
  using M = SystemMetric;
  Harness h;
  EXPECT_EQ(h.panel, (std::vector<M>{M::cpu, M::network}));
  const struct {
    std::vector<M> order;
    std::vector<M> all;     // switched on, in that order
    M toggled;
  } cases[] = {
      {{M::cpu, M::gpu, M::memory, M::disk, M::network, M::temperature}, {M::cpu, M::memory, M::network}, M::memory},
      {{M::cpu, M::gpu, M::memory, M::disk, M::network, M::temperature}, {M::cpu, M::memory, M::network}, M::cpu},
      {{M::network, M::disk, M::memory, M::cpu, M::gpu, M::temperature}, {M::network, M::disk, M::cpu}, M::disk},
      {{M::network, M::disk, M::memory, M::cpu, M::gpu, M::temperature}, {M::network, M::disk, M::cpu}, M::cpu},
  };
  for (const auto& c : cases) {
    h.monitor.setMetricOrder(c.order);
    h.monitor.setEnabledMetrics({c.all.begin(), c.all.end()});
    test::processEvents();
    EXPECT_EQ(h.panel, c.all);
    std::vector<M> without = c.all;
    std::erase(without, c.toggled);
    h.monitor.setEnabledMetrics({without.begin(), without.end()});
    test::processEvents();
    EXPECT_EQ(h.panel, without);
    h.monitor.setEnabledMetrics({c.all.begin(), c.all.end()});
    test::processEvents();
    EXPECT_EQ(h.panel, c.all) << "switched on again: " << static_cast<int>(c.toggled);
    EXPECT_EQ(h.items->items().size(), c.all.size());
  }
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

// A machine without hwmon and without a graphics busy figure, sampled by the real sampler and
// monitor: the graphics and temperature items are not drawn, though still chosen, and every
// item that is drawn shows a value once its first figure arrived; the processor's load needs
// two snapshots of its counters, so that is the second reading.
// Where the host shows the label beside the picture (GNOME Shell), the value lives in the label
// and the picture is the metric's plate alone: it changes with the level, not with every value.
TEST(SystemStatusItemsTest, BesideALabelThePictureChangesOnlyWithTheLevel) {
  Harness h;
  RecordingStatusItem& tray = h.trayItem(SystemMetric::cpu);
  const auto at = [](double busy, int second) {
    SystemReading reading;
    reading.date = SystemReading::Date(std::chrono::seconds(1'800'000'000 + second));
    reading.cpu = CPULoad{busy, 0, {}};
    return reading;
  };
  const auto plate = [](const std::string& text, MetricLevel level, int side) {
    return MetricIcon::picture(SystemMetric::cpu, {MetricIcon::Line{std::nullopt, text, level}}, side);
  };
  const int side = StatusItem::kSinglePictureSide;
  h.item(SystemMetric::cpu).render(at(0.42, 0));
  EXPECT_EQ(tray.image(), plate("42%", MetricLevel::normal, side));

  tray.labelled = true;
  emit tray.hostChanged();
  EXPECT_EQ(tray.image(), plate("", MetricLevel::normal, side));
  const size_t pictures = tray.images.size();
  h.item(SystemMetric::cpu).render(at(0.43, 2));
  h.item(SystemMetric::cpu).render(at(0.44, 4));
  EXPECT_EQ(tray.images.size(), pictures);
  EXPECT_EQ(tray.label, QStringLiteral("44%"));
  EXPECT_EQ(tray.toolTip, QStringLiteral("Processor 44%"));
  h.item(SystemMetric::cpu).render(at(0.97, 6));
  EXPECT_EQ(tray.image(), plate("", fractionLevel(0.97), side));
  EXPECT_EQ(tray.label, QStringLiteral("97%"));

  tray.labelled = false;
  emit tray.hostChanged();
  EXPECT_EQ(tray.image(), plate("97%", fractionLevel(0.97), side));
}

TEST(SystemStatusItemsTest, AMachineWithoutSensorsShowsNoItemThatCanNeverHaveAValue) {
  test::qtApp();
  test::TempHome home;
  Defaults defaults{home.root() / "config/defaults.json"};
  auto clock = std::make_shared<ManualClock>();
  ManualScheduler scheduler(clock);
  auto sources = std::make_unique<test::FakeSystemSources>();
  auto temperatures = std::make_unique<test::FakeTemperatureSource>();
  test::FakeSystemSources& machine = *sources;
  machine.gpuAvailable = false;
  temperatures->available = false;
  machine.ticks = {{100, 50, 800, 0}, {120, 30, 800, 0}};
  machine.memoryValue = MemoryUsage{1000, 300, 100, 0, 200, 0, 0.2, MemoryPressureLevel::normal};
  machine.capacity = VolumeCapacity{1000, 700};
  machine.network.received = {{"2", 1000}};
  machine.network.sent = {{"2", 500}};

  SystemMonitor::Dependencies services;
  services.sampler = std::make_unique<QueuedSampler>(
      std::make_unique<SystemSampler>(std::move(sources), std::move(temperatures), clock));
  services.screens = std::make_unique<test::FakeScreenWatcher>();
  services.link = std::make_unique<test::FakeLinkWatcher>();
  services.hardware = std::make_unique<test::QuietMonitor::SilentHardware>();
  services.scheduler = &scheduler;
  SystemMonitor monitor(defaults, std::move(services));
  std::map<SystemMetric, RecordingStatusItem*> created;
  SystemStatusItems items(
      monitor,
      [&](SystemMetric metric) {
        auto item = std::make_unique<RecordingStatusItem>();
        created[metric] = item.get();
        return item;
      },
      {}, clock);
  ASSERT_TRUE(test::waitUntil([&] { return monitor.unavailableMetrics().has_value(); }));
  test::processEvents();
  EXPECT_EQ(*monitor.unavailableMetrics(), (std::set<SystemMetric>{SystemMetric::gpu, SystemMetric::temperature}));
  EXPECT_EQ(monitor.enabledMetrics().size(), 6u);  // the user's choice stays as it was
  std::set<SystemMetric> shown;
  for (const auto& [metric, item] : items.items()) shown.insert(metric);
  EXPECT_EQ(shown, (std::set<SystemMetric>{SystemMetric::cpu, SystemMetric::memory, SystemMetric::disk,
                                           SystemMetric::network}));

  monitor.start();
  ASSERT_TRUE(test::waitUntil([&] { return monitor.reading().has_value(); }));
  const auto first = monitor.reading()->date;
  for (auto& tick : machine.ticks) tick.user += 40, tick.idle += 60;
  machine.network.received["2"] += 4000;
  scheduler.advance(std::chrono::seconds(2));
  ASSERT_TRUE(test::waitUntil([&] { return monitor.reading()->date != first; }));
  test::processEvents();
  for (const auto& [metric, item] : created) {
    if (!items.items().count(metric)) continue;
    EXPECT_TRUE(item->visible) << displayName(metric);
    EXPECT_FALSE(item->toolTip.contains(QStringLiteral("\u2013"))) << item->toolTip.toStdString();
  }
  monitor.stop();
}

}  // namespace
}  // namespace vesk
