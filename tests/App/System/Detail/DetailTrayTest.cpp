// Opens each metric's detail popover by clicking its real tray icon. This test program runs
// its QApplication on a throw-away X server (Xvfb) with the `trayer` tray host, so it drives
// the real SystemStatusItems, TrayStatusItem and SystemMonitor, clicks the embedded icons with
// xdotool and then reads the open popover's widget tree. Skips without Xvfb, trayer, xdotool
// or ImageMagick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <chrono>
#include <filesystem>

#include "App/System/ConnectionWatchdog.h"
#include "App/System/Detail/MetricDetailView.h"
#include "App/System/Detail/SystemMonitorDetailSource.h"
#include "App/System/SystemMonitor.h"
#include "App/System/SystemMonitorLink.h"
#include "App/System/SystemStatusItems.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Popover.h"
#include "PlatformUI/TrayStatusItem.h"
#include "tests/App/System/Detail/LiveDetailChecks.h"
#include "tests/App/System/PrivateScreens.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestDesktop.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

bool have(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) process.kill();
  process.waitForFinished(3000);
}

// An X server with a tray host for this process. Xvfb picks a free display number itself
// (-displayfd), so tests that start their own servers at the same time never share one, and
// with it the tray selection.
class XDesktop {
 public:
  XDesktop() {
    xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    QByteArray number;
    // A busy machine can take many seconds to bring an X server up.
    while (!number.contains('\n') && xvfb_.waitForReadyRead(30000)) number += xvfb_.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return;
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", display_.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    trayer_.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                             "28", "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true"});
    trayer_.waitForStarted(10000);
  }
  ~XDesktop() {
    stop(trayer_);
    stop(xvfb_);
  }

  bool isRunning() const { return !display_.isEmpty() && trayer_.state() == QProcess::Running; }

  static void click(QPoint at) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }

  // The screen as the X server shows it.
  static QImage screenshot(const QString& file) {
    QProcess::execute(QStringLiteral("import"), {"-window", "root", file});
    return QImage(file);
  }

 private:
  QString display_;
  QProcess xvfb_;
  QProcess trayer_;
};

// Pixels of an icon that differ from its corner: every pixel, as a flame and a dash are only a few.
int iconPixels(const QImage& picture) {
  int drawn = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) drawn += picture.pixel(x, y) != picture.pixel(0, 0);
  return drawn;
}

QString shotsFolder() {
  QString folder = qEnvironmentVariable("VESK_DETAIL_SHOTS");
  if (folder.isEmpty()) folder = QString::fromStdString(::testing::TempDir()) + "vesk-detail-tray";
  QDir().mkpath(folder);
  return folder;
}

TEST(DetailTray, EachMetricsPopoverOpensFromItsTrayIconWithLiveData) {
  for (const char* program : {"Xvfb", "trayer", "xdotool", "import"})
    if (!have(program)) GTEST_SKIP() << program << " is not installed";
  if (qApp) GTEST_SKIP() << "the application already runs on another display; run this test on its own";
  XDesktop desktop;
  ASSERT_TRUE(desktop.isRunning()) << "Xvfb or trayer did not start in time";
  test::qtApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const test::WaitBudget guard(test::kDetailHangGuard);
  ASSERT_TRUE(guard.waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no tray host";

  test::TempHome home;
  test::PrivateScreens screens;
  Defaults defaults(home.root() / "defaults.json");
  SystemMonitor monitor(defaults, screens.monitorDependencies());
  SystemMonitor::MetricSet all;
  for (const auto& expected : test::liveDetailExpectations()) all.insert(expected.metric);
  monitor.setEnabledMetrics(all);
  SystemMonitorLink link(monitor);
  test::TestDesktop apps;
  auto quiet =
      ConnectionWatchdog::Dependencies::forThisMachine(Scheduler::main(), *apps.probe,
                                                       std::make_shared<test::RecordingNotifier>());
  ConnectionWatchdog watchdog(link, defaults, quiet);
  SystemMonitorDetailSource source(monitor);
  const auto host = TrayHost::forThisMachine(Scheduler::main());
  SystemStatusItems items(monitor, [&host](SystemMetric) { return std::make_unique<TrayStatusItem>(*host); },
                          MetricDetailView::factory(source, apps.details(&watchdog)), std::make_shared<SystemClock>());
  monitor.start();
  // One item for each metric this machine has a source for (a machine without sensors or a
  // graphics busy figure has no temperature or graphics item).
  ASSERT_TRUE(guard.waitUntil([&] {
    return monitor.unavailableMetrics() && items.items().size() == all.size() - monitor.unavailableMetrics()->size();
  })) << "the items did not appear";
  // Until the host has embedded an icon Qt reports it at the origin.
  ASSERT_TRUE(guard.waitUntil([&] {
    for (const auto& [metric, item] : items.items()) {
      const auto at = item->item().geometry();
      if (!at || at->topLeft() == QPoint(0, 0)) return false;
    }
    return true;
  })) << "the tray host did not embed every icon";
  ASSERT_TRUE(guard.waitUntil([&] { return monitor.reading().has_value(); })) << "no first sample";

  // The X server shows the first reading once the app has drawn it into the icons.
  const QString shots = shotsFolder();
  QImage tray;
  const bool iconsDrawn = guard.waitUntil([&] {
    tray = XDesktop::screenshot(shots + "/tray.png");
    if (tray.isNull()) return false;
    for (const auto& [metric, item] : items.items())
      if (iconPixels(tray.copy(*item->item().geometry())) <= 20) return false;
    return true;
  });
  ASSERT_FALSE(tray.isNull());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

  for (const auto& expected : test::liveDetailExpectations()) {
    const char* metric = rawName(expected.metric).data();
    if (!items.items().count(expected.metric)) continue;
    MetricStatusItem& item = *items.items().at(expected.metric);
    Popover& popover = item.popover();
    const QRect icon = *item.item().geometry();
    EXPECT_TRUE(iconsDrawn);
    EXPECT_GT(iconPixels(tray.copy(icon)), 20) << metric << ": its icon is blank";

    XDesktop::click(icon.center());
    ASSERT_TRUE(guard.waitUntil([&] { return item.isPopoverShown(); })) << metric << ": a click did not open it";
    QPointer<MetricDetailView> view = qobject_cast<MetricDetailView*>(popover.content());
    ASSERT_FALSE(view.isNull()) << metric;
    // The monitor samples early when a detail opens; the popup then takes the content's size.
    ASSERT_TRUE(guard.waitUntil([&] { return !view->isShowingSpinner(); }))
        << metric << ": no sample within the test's " << guard.total().count() << " s";
    ASSERT_TRUE(guard.waitUntil([&] { return popover.size() == view->size() && view->height() > 200; }))
        << metric << ": the popup did not follow its content";
    test::expectDetailShows(view, expected);
    EXPECT_EQ(popover.width(), MetricDetailView::kWidth) << metric;
    EXPECT_EQ(popover.pos(), Popover::placement(icon, popover.size(), available)) << metric;
    EXPECT_GT(popover.y(), icon.bottom()) << metric << ": not under its icon";
    EXPECT_TRUE(available.contains(popover.geometry())) << metric << ": not inside the screen";

    const QImage grabbed = popover.grab().toImage();
    grabbed.save(shots + "/" + metric + "-popover.png");
    EXPECT_GT(test::drawnPixels(grabbed), 200) << metric << ": the popover is blank";
    const QString screenFile = shots + "/" + metric + ".png";
    EXPECT_TRUE(guard.waitUntil([&] {
      return test::drawnPixels(XDesktop::screenshot(screenFile).copy(popover.geometry())) > 200;
    })) << metric << ": not on screen; see " << shots.toStdString();

    // A second click on the icon closes it (the popup sees it as a click outside); the same
    // click reaching the icon does not open it again. Within the double-click time the tray
    // would report a double click, which the item leaves alone.
    test::processEvents(std::chrono::milliseconds(QApplication::doubleClickInterval() + 100));
    XDesktop::click(icon.center());
    ASSERT_TRUE(guard.waitUntil([&] { return !item.isPopoverShown(); })) << metric << ": a second click did not close it";
    test::processEvents(Popover::kReopenGuard + 200ms);
    EXPECT_FALSE(item.isPopoverShown()) << metric << ": reopened by the click that closed it";
    EXPECT_FALSE(monitor.readyDetails().count(expected.metric)) << metric;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << metric << ": the closed view lives on";
  }
  items.invalidate();
  monitor.stop();
}

}  // namespace
}  // namespace vesk
