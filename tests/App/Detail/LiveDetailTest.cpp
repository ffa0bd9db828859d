// Each metric's popover, opened from a tray item, drawn with live readings of this machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <chrono>
#include <set>
#include <thread>

#include "App/System/Detail/DetailPopoverController.h"
#include "App/System/Detail/DetailSection.h"
#include "App/System/Detail/InfoRow.h"
#include "App/System/Detail/InsightsSection.h"
#include "App/System/Detail/MetricDetailView.h"
#include "App/System/Detail/SystemMonitorDetailSource.h"
#include "App/System/SystemMonitor.h"
#include "Platform/Defaults.h"
#include "PlatformUI/RecordingStatusItem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

// Titles are gathered by isVisibleTo(view), which asks whether a section would show if the view
// were on screen. A section that was built but hidden is therefore left out, and a test expecting
// it fails. The set drops order and duplicates, so neither is checked.
std::set<QString> sectionTitles(QWidget* view) {
  std::set<QString> titles;
  for (auto* section : view->findChildren<DetailSection*>()) {
    if (section->isVisibleTo(view)) titles.insert(section->title());
  }
  return titles;
}

// Labels from every visible section go into one set, so finding "Cores" proves that some section
// shows such a row, not which one.
std::set<QString> rowLabels(QWidget* view) {
  std::set<QString> labels;
  for (auto* row : view->findChildren<InfoRow*>()) {
    if (row->isVisibleTo(view)) labels.insert(row->label());
  }
  return labels;
}

// The two lists are minimums. The test looks up each entry among what is drawn, so extra sections
// or rows on a given machine do not fail it, and an empty list checks nothing.
struct Expectation {
  SystemMetric metric;
  QString title;
  std::vector<QString> sections;
  std::vector<QString> rows;
};

TEST(LiveDetail, EachPopoverOpensFromItsTrayItemAndDrawsLiveData) {
  test::TempHome home;
  test::qtApp();
  Defaults defaults(home.root() / "defaults.json");
  SystemMonitor monitor(defaults, SystemMonitor::linuxServices());
  monitor.start();
  SystemMonitorDetailSource source(monitor);
  // Declared before the controller because the controller's callback holds a reference to it.
  // Locals are destroyed in reverse order, so the vector outlives the controller.
  std::vector<SystemMetric> opened;
  DetailPopoverController controller(source, nullptr,
                                     {[&](SystemMetric m) {
                                        opened.push_back(m);
                                        monitor.detailDidOpen(m);
                                      },
                                      [&](SystemMetric m) { monitor.detailDidClose(m); }});

  const Expectation expectations[] = {
      {SystemMetric::cpu, "Processor", {"INSIGHTS", "USAGE HISTORY", "DETAILS", "LOAD AVERAGE", "HARDWARE", "TOP PROCESSES"},
       {"System", "User", "Idle", "Uptime", "1 minute", "Chip", "Cores"}},
      {SystemMetric::gpu, "Graphics", {"INSIGHTS", "USAGE HISTORY", "DETAILS", "TOP PROCESSES"},
       {"Model", "Cores", "Utilization", "Renderer utilization", "Tiler utilization"}},
      {SystemMetric::memory, "Memory", {"INSIGHTS", "USAGE HISTORY", "DETAILS", "TOP PROCESSES"},
       {"Used", "App memory", "Wired", "Compressed", "Free", "Cached files", "Swap used", "Memory pressure"}},
      {SystemMetric::disk, "Disk", {"INSIGHTS", "TOP PROCESSES"}, {}},
      {SystemMetric::network, "Network",
       {"INSIGHTS", "USAGE HISTORY", "CONNECTIVITY HISTORY", "CONNECTION", "INTERFACE", "ADDRESS", "SPEED TEST",
        "TOP PROCESSES"},
       {"Total uploaded", "Total downloaded", "Latency", "Jitter", "Interface", "Physical address", "Local IP",
        "Public IP"}},
      {SystemMetric::temperature, "Temperature", {"INSIGHTS", "SENSORS"},
       {"CPU (hottest core)", "CPU (average)", "GPU", "SSD", "Battery"}},
  };
  const QString shots = qEnvironmentVariable("VESK_DETAIL_SHOTS");
  for (const auto& expected : expectations) {
    // Each metric gets its own item, which dies at the end of the pass and takes its connection
    // along. The connected lambda refers to the item and to the current expectation, so it must
    // not live longer than that.
    RecordingStatusItem item;
    item.placedAt = QRect(900, 0, 24, 24);
    QObject::connect(&item, &StatusItem::clicked, &controller,
                     [&] { controller.show(expected.metric, item.geometry()); });
    item.click();
    MetricDetailView* view = controller.view();
    ASSERT_NE(view, nullptr) << rawName(expected.metric);
    // Checked right after the click, before any waiting. Each popover must start with the spinner,
    // including in later passes, when the monitor already has a reading from an earlier one.
    EXPECT_TRUE(view->isShowingSpinner());
    // The monitor samples early when a detail opens; wait for that real sample.
    ASSERT_TRUE(test::waitUntil([&] { return !view->isShowingSpinner(); }, std::chrono::seconds(15)))
        << rawName(expected.metric);
    ASSERT_TRUE(monitor.reading().has_value());
    EXPECT_EQ(view->width(), MetricDetailView::kWidth);
    auto labels = view->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == expected.title; }));
    const auto titles = sectionTitles(view);
    for (const auto& section : expected.sections) EXPECT_TRUE(titles.count(section)) << section.toStdString();
    const auto rows = rowLabels(view);
    for (const auto& row : expected.rows) EXPECT_TRUE(rows.count(row)) << row.toStdString();
    // The equality works both ways: the all-fine state shows exactly when there are no insights.
    // Either side may hold on a live machine, so only their agreement is fixed.
    EXPECT_EQ(view->insights()->insights().empty(), view->insights()->showsAllFine());

    const QImage image = view->window()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 200) << rawName(expected.metric);
    // Something besides the background is drawn.
    const QRgb background = image.pixel(1, 1);
    int differing = 0;
    // Looks at every third pixel in both directions, about one in nine, so the 200 differing
    // samples required below stand for roughly 1800 pixels of the image.
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) differing += image.pixel(x, y) != background;
    }
    EXPECT_GT(differing, 200) << rawName(expected.metric);
    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      image.save(shots + "/" + QString::fromLatin1(rawName(expected.metric).data()) + ".png");
    }
    // For looking at the popovers on a real desktop: keep each on screen a while.
    if (const int hold = qEnvironmentVariableIntValue("VESK_DETAIL_HOLD_MS"); hold > 0) {
      // The condition never holds, so the wait lasts its full time.
      test::waitUntil([] { return false; }, std::chrono::milliseconds(hold));
    }
    controller.close();
  }
  // One opening for each of the six expectations. A callback that is skipped or fires twice
  // changes the count.
  EXPECT_EQ(opened.size(), 6u);
}

}  // namespace
}  // namespace vesk
