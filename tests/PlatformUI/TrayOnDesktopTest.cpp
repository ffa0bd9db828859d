// The real tray: a throw-away X server (Xvfb) with the `trayer` tray host for this test's own
// process, whose icon is clicked with xdotool and read back with ImageMagick's `import`. Skips
// without them.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "PlatformUI/Popover.h"
#include "PlatformUI/TrayStatusItem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/XDesktop.h"

using namespace vesk;

namespace {

const QColor kPlate(52, 199, 89);

// Pixels of `picture` in the plate's colour, give or take what scaling blends in.
int platePixels(const QImage& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      count += std::abs(pixel.red() - kPlate.red()) + std::abs(pixel.green() - kPlate.green()) +
                   std::abs(pixel.blue() - kPlate.blue()) <
               30;
    }
  return count;
}

}  // namespace

TEST(TrayOnDesktop, ShowsTheRenderedIconAndReportsClicks) {
  if (const auto missing = test::missingProgram({"Xvfb", "trayer", "xdotool", "import"}); !missing.empty())
    GTEST_SKIP() << missing << " is not installed";
  if (qApp) GTEST_SKIP() << "the application already runs on another display; run this test on its own";
  test::XDesktop desktop;
  ASSERT_TRUE(desktop.isRunning()) << "Xvfb or trayer did not start";
  test::qtApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const test::WaitBudget guard(test::kHangGuard);
  ASSERT_TRUE(guard.waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no tray host";

  const auto host = TrayHost::forThisMachine(Scheduler::main());
  TrayStatusItem item(*host);
  int clicks = 0;
  QObject::connect(&item, &StatusItem::clicked, [&] { ++clicks; });
  item.setImage(StatusItem::render({22, 22}, 1.0, [](QPainter& p) {
    p.setBrush(kPlate);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, 18, 18));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, "42");
  }));
  item.setToolTip("CPU 42%");
  item.setVisible(true);
  // Until the host has embedded the icon Qt reports it at the origin; right after, trayer (its
  // width follows its icons, aligned right) may still be growing and moving into place.
  const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(guard.waitUntil([&] {
    const auto geometry = item.geometry();
    return geometry && geometry->topLeft() != QPoint(0, 0) && screenArea.contains(*geometry);
  })) << "the tray host did not embed the icon on screen";
  const QRect where = *item.geometry();

  // The X server shows the picture in the tray once the host has drawn it.
  const QString screen = QDir(QString::fromStdString(::testing::TempDir())).filePath("vesk-tray-on-desktop.png");
  EXPECT_TRUE(guard.waitUntil([&] { return platePixels(test::XDesktop::screenshot(screen).copy(where)) > 100; }))
      << "the icon is not on screen; see " << screen.toStdString();

  desktop.click(where.center());
  EXPECT_TRUE(guard.waitUntil([&] { return clicks > 0; })) << "the click was not reported";

  Popover popover(nullptr, std::make_shared<SystemClock>());
  auto* content = new QWidget;
  content->setFixedSize(240, 140);
  content->setStyleSheet("background: #2b2b2b;");
  popover.setContent(content);
  popover.showAnchored(where);
  ASSERT_TRUE(guard.waitUntil([&] { return popover.isVisible(); }));
  EXPECT_EQ(popover.pos(), Popover::placement(where, popover.size(),
                                              QGuiApplication::primaryScreen()->availableGeometry()));
}
