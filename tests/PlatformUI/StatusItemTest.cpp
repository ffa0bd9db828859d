/*
 * Covers the drawing of status item pictures, the tray item that passes them to the desktop, and
 * its wait for a tray host. The pictures are coloured circles from dot(), so the centre pixel
 * tells which one is shown. TrayHost asks a lambda whether a host is present and polls through a
 * ManualScheduler, so time passes when a test advances it.
 */
#include "PlatformUI/StatusItem.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/support/ManualScheduler.h"
#include "tests/support/RecordingStatusItem.h"
#include "PlatformUI/TrayHost.h"
#include "PlatformUI/TrayStatusItem.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {
QImage dot(QColor colour, qreal ratio = 2.0) {
  // The size is in logical units and the ratio scales it: 22 by 22 at 2.0 gives an image of 44 by
  // 44 pixels. The painter works in logical units too, so the circle keeps its place at any ratio.
  return StatusItem::render({22, 22}, ratio, [&](QPainter& p) {
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(3, 3, 16, 16));
  });
}
}  // namespace

TEST(StatusItem, RendersAtTheDevicePixelRatio) {
  test::qtApp();
  const QImage image = dot(Qt::red, 2.0);
  EXPECT_EQ(image.size(), QSize(44, 44));
  EXPECT_EQ(image.devicePixelRatio(), 2.0);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  // Pixel 22,22 is logical point 11,11, the centre of a circle that spans 3 to 19 both ways. The
  // corner lies outside it and stays transparent.
  EXPECT_EQ(image.pixelColor(22, 22), QColor(Qt::red));
}

TEST(StatusItem, SamePixelsComparesWhatIsShown) {
  test::qtApp();
  EXPECT_TRUE(StatusItem::samePixels(dot(Qt::red), dot(Qt::red)));
  EXPECT_FALSE(StatusItem::samePixels(dot(Qt::red), dot(Qt::green)));
  // The same drawing at another ratio has other pixels, 22 a side against 44, and so counts as
  // different.
  EXPECT_FALSE(StatusItem::samePixels(dot(Qt::red, 1.0), dot(Qt::red, 2.0)));
}

TEST(TrayStatusItem, HandsTheDesktopAnImageOnlyWhenItsPixelsChange) {
  test::qtApp();
  ManualScheduler scheduler;
  TrayHost host(scheduler, [] { return false; });
  TrayStatusItem item(host);
  item.setImage(dot(Qt::red));
  item.setImage(dot(Qt::red));  // redrawn, same pixels
  EXPECT_EQ(item.imageUpdates(), 1);
  item.setImage(dot(Qt::blue));
  EXPECT_EQ(item.imageUpdates(), 2);
}

TEST(TrayStatusItem, ShowsEveryFrameOfAnAnimationEachTimeItComesRound) {
  test::qtApp();
  ManualScheduler scheduler;
  TrayHost host(scheduler, [] { return false; });
  TrayStatusItem item(host);
  const auto shownColour = [&] {
    // Reads back what the icon would really paint, so an icon that kept an earlier frame's pixmap
    // would show the wrong colour here.
    const QImage shown = item.icon().pixmap(QSize(44, 44)).toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  const std::vector<QImage> frames = {dot(colours[0]), dot(colours[1]), dot(colours[2])};  // kept, like a loop's
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < frames.size(); ++i) {
      item.setImage(frames[i]);
      EXPECT_EQ(shownColour(), colours[i]) << "round " << round << ", frame " << i;
    }
  item.setImage(dot(Qt::yellow));  // a picture drawn anew
  EXPECT_EQ(shownColour(), QColor(Qt::yellow));
  // The first frame returns after a different picture and must replace it, although the item has
  // been given this same image before.
  item.setImage(frames[0]);
  EXPECT_EQ(shownColour(), colours[0]);
}

TEST(TrayStatusItem, WaitsForATrayHostAndTellsOnceWhenThereIsNone) {
  test::qtApp();
  ManualScheduler scheduler;
  bool hostUp = false;
  TrayHost host(scheduler, [&] { return hostUp; });
  int missing = 0;
  QObject::connect(&host, &TrayHost::missing, [&] { ++missing; });
  TrayStatusItem first(host), second(host);
  first.setImage(dot(Qt::red));
  second.setImage(dot(Qt::red));
  first.setVisible(true);
  second.setVisible(true);
  EXPECT_TRUE(first.isVisible());
  // Visible is what the caller asked for; shown also needs a tray host, and there is none yet.
  EXPECT_FALSE(first.isShown());

  // One second short of the limit nothing is reported. The five minutes after it pass the limit
  // and many more polls, yet the signal comes once for both items.
  scheduler.advance(TrayHost::kMissingAfter - 1s);
  EXPECT_EQ(missing, 0);
  scheduler.advance(5min);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(scheduler.pendingCount(), 1u);  // one poller however many items wait

  EXPECT_EQ(scheduler.requests().back().delay, std::chrono::nanoseconds(TrayHost::kSlowPollInterval));  // polls slower now

  hostUp = true;
  scheduler.advance(TrayHost::kSlowPollInterval);
  EXPECT_TRUE(first.isShown());
  EXPECT_TRUE(second.isShown());
  EXPECT_EQ(scheduler.pendingCount(), 0u);  // found: polling stops
}

TEST(TrayStatusItem, HiddenItemStaysHiddenWhenTheHostAppears) {
  test::qtApp();
  ManualScheduler scheduler;
  bool hostUp = false;
  TrayHost host(scheduler, [&] { return hostUp; });
  TrayStatusItem item(host);
  item.setImage(dot(Qt::red));
  item.setVisible(true);
  item.setVisible(false);
  hostUp = true;
  // The host is up for this poll, so an item that had kept its earlier request to be visible would
  // appear now.
  scheduler.advance(TrayHost::kPollInterval);
  EXPECT_FALSE(item.isShown());
  EXPECT_EQ(item.geometry(), std::nullopt);
}

TEST(RecordingStatusItem, RecordsAndClicks) {
  test::qtApp();
  RecordingStatusItem item;
  int clicks = 0;
  QObject::connect(&item, &StatusItem::clicked, [&] { ++clicks; });
  item.setImage(dot(Qt::red));
  item.setToolTip("CPU 12%");
  item.click();
  EXPECT_EQ(item.images.size(), 1u);
  EXPECT_EQ(item.toolTip, "CPU 12%");
  EXPECT_EQ(clicks, 1);
}
