// Each metric's popover, opened from a tray item, drawn with live readings of this machine.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>

#include "App/System/Detail/MetricDetailView.h"
#include "App/System/Detail/SystemMonitorDetailSource.h"
#include "App/System/MetricStatusItem.h"
#include "App/System/SystemMonitor.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Popover.h"
#include "tests/support/RecordingStatusItem.h"
#include "tests/App/System/Detail/LiveDetailChecks.h"
#include "tests/App/System/PrivateScreens.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestDesktop.h"

namespace vesk {
namespace {

TEST(LiveDetail, EachPopoverOpensFromItsTrayItemAndDrawsLiveData) {
  test::TempHome home;
  test::qtApp();
  const test::WaitBudget guard(test::kDetailHangGuard);
  test::PrivateScreens screens;
  Defaults defaults(home.root() / "defaults.json");
  SystemMonitor monitor(defaults, screens.monitorDependencies());
  monitor.start();
  SystemMonitorDetailSource source(monitor);
  test::TestDesktop desktop;

  const QString shots = qEnvironmentVariable("VESK_DETAIL_SHOTS");
  for (const auto& expected : test::liveDetailExpectations()) {
    const char* metric = rawName(expected.metric).data();
    auto tray = std::make_unique<RecordingStatusItem>();
    tray->placedAt = QRect(900, 0, 24, 24);
    RecordingStatusItem* trayItem = tray.get();
    MetricStatusItem item(expected.metric, monitor, std::move(tray),
                          MetricDetailView::factory(source, desktop.details()), std::make_shared<SystemClock>());
    trayItem->click();
    auto* view = qobject_cast<MetricDetailView*>(item.popover().content());
    ASSERT_NE(view, nullptr) << metric;
    EXPECT_TRUE(view->isShowingSpinner());
    // The monitor samples early when a detail opens; wait for that real sample.
    ASSERT_TRUE(guard.waitUntil([&] { return !view->isShowingSpinner(); }))
        << metric << ": no sample within the test's " << guard.total().count() << " s";
    ASSERT_TRUE(monitor.reading().has_value());
    EXPECT_TRUE(monitor.readyDetails().count(expected.metric)) << metric;
    test::expectDetailShows(view, expected);
    // The popup follows its content's new size on the next turns of the event loop.
    ASSERT_TRUE(guard.waitUntil([&] {
      return item.popover().height() ==
             std::min(view->heightForWidth(MetricDetailView::kWidth), item.popover().heightLimit());
    })) << metric << ": the popup never took its content's height";

    const QImage image = item.popover().grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 200) << metric;
    EXPECT_GT(test::drawnPixels(image), 200) << metric;
    if (!shots.isEmpty()) {
      QDir().mkpath(shots);
      image.save(shots + "/" + QString::fromLatin1(metric) + ".png");
    }
    // For looking at the popovers on a real desktop: keep each on screen a while.
    if (const int hold = qEnvironmentVariableIntValue("VESK_DETAIL_HOLD_MS"); hold > 0) {
      test::waitUntil([] { return false; }, std::chrono::milliseconds(hold));
    }
    trayItem->click();  // closes it
    EXPECT_FALSE(item.isPopoverShown()) << metric;
    EXPECT_FALSE(monitor.readyDetails().count(expected.metric)) << metric;
  }
}

}  // namespace
}  // namespace vesk
