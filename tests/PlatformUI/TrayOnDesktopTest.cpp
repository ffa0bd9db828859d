// The real tray: runs only on an X desktop with a tray host, e.g.
//   QT_QPA_PLATFORM=xcb ../shared/tools/with-desktop /tmp/shots 15 build/test/tests/test_PlatformUI --gtest_filter='TrayOnDesktop*'
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include "PlatformUI/Popover.h"
#include "PlatformUI/TrayStatusItem.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;

TEST(TrayOnDesktop, ShowsTheRenderedIconAndReportsClicks) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display";
  test::qtApp();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X (QT_QPA_PLATFORM=xcb)";
  if (!test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) GTEST_SKIP() << "no tray host";

  const auto host = TrayHost::forThisMachine(Scheduler::main());
  TrayStatusItem item(*host);
  int clicks = 0;
  QObject::connect(&item, &StatusItem::clicked, [&] { ++clicks; });
  item.setImage(StatusItem::render({22, 22}, 1.0, [](QPainter& p) {
    p.setBrush(QColor(52, 199, 89));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, 18, 18));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, "42");
  }));
  item.setToolTip("CPU 42%");
  item.setVisible(true);
  // Until the host has embedded the icon Qt reports it at the origin.
  ASSERT_TRUE(test::waitUntil([&] { return item.geometry() && item.geometry()->topLeft() != QPoint(0, 0); }));
  const QRect where = *item.geometry();
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(where));

  if (!QStandardPaths::findExecutable("xdotool").isEmpty()) {
    const QPoint centre = where.center();
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    EXPECT_TRUE(test::waitUntil([&] { return clicks > 0; }));
  }

  // Leave it up with its popover open a while for screenshots.
  Popover popover(nullptr, std::make_shared<SystemClock>());
  auto* label = new QWidget;
  label->setFixedSize(240, 140);
  label->setStyleSheet("background: #2b2b2b;");
  popover.setContent(label);
  popover.showAnchored(where);
  const int seconds = qEnvironmentVariableIntValue("VESK_TRAY_DEMO_SECONDS");
  test::processEvents(std::chrono::seconds(seconds));
  EXPECT_EQ(popover.pos(), Popover::placement(where, popover.size(),
                                              QGuiApplication::primaryScreen()->availableGeometry()));
}
