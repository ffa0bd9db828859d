#include "PlatformUI/NativePixels.h"

#include <gtest/gtest.h>

#include "PlatformUI/Popover.h"

using namespace vesk;
using Screen = NativePixels::Screen;

// Points map through the screen that holds them, as Qt maps its windows: relative to that
// screen's native origin, divided by its ratio, plus its logical origin.
TEST(NativePixels, PointsMapThroughTheScreenThatHoldsThem) {
  // A 2560×1600 screen at ratio 2, and right of it a 1920×1080 one at ratio 1. Qt keeps each
  // screen's origin unscaled, so the second's logical geometry starts at x 2560.
  const QList<Screen> screens{{QRect(0, 0, 1280, 800), QPoint(0, 0), 2}, {QRect(2560, 0, 1920, 1080), QPoint(2560, 0), 1}};
  const struct {
    const char* what;
    QPoint native;
    QPoint logical;
  } cases[] = {
      {"first screen", {1000, 30}, {500, 15}},
      {"first screen's far corner", {2558, 1598}, {1279, 799}},
      {"second screen: its own origin", {2560, 0}, {2560, 0}},
      {"second screen at ratio 1", {3000, 500}, {3000, 500}},
      {"off every screen: through the primary", {-40, 10}, {-20, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePixels::toLogical(c.native, screens), c.logical) << c.what;
  EXPECT_EQ(NativePixels::toNative(QPoint(500, 15), screens), QPoint(1000, 30));
  EXPECT_EQ(NativePixels::toNative(QPoint(3000, 500), screens), QPoint(3000, 500));

  // A screen whose native origin is not its logical one, and a fractional ratio (Qt rounds).
  const QList<Screen> shifted{{QRect(100, 0, 1280, 800), QPoint(200, 0), 1.5}};
  EXPECT_EQ(NativePixels::toLogical(QPoint(200 + 301, 10), shifted), QPoint(100 + 201, 7));
  EXPECT_EQ(NativePixels::toNative(QPoint(100 + 200, 10), shifted), QPoint(200 + 300, 15));
  EXPECT_EQ(NativePixels::toLogical(QRect(200, 0, 1920, 42), shifted), QRect(100, 0, 1280, 28));

  EXPECT_EQ(NativePixels::toLogical(QPoint(7, 9), {}), QPoint(7, 9));
}

// A StatusNotifierItem host counts in its own pixels: GNOME Shell on X11 in the display's, a
// Qt panel in its logical ones (ours, at our scale). The pointer, on the clicked item, tells
// which.
TEST(NativePixels, AHostsPointIsReadTheWayThatLandsUnderThePointer) {
  const QList<Screen> screens{{QRect(0, 0, 1280, 800), QPoint(0, 0), 2}};
  const QPoint pointer(500, 15);
  EXPECT_EQ(NativePixels::fromHost(QPoint(1000, 30), pointer, screens), QPoint(500, 15));  // the display's
  EXPECT_EQ(NativePixels::fromHost(QPoint(498, 14), pointer, screens), QPoint(498, 14));   // a Qt panel's
  // Near the origin both readings are close; the nearer still wins.
  EXPECT_EQ(NativePixels::fromHost(QPoint(26, 28), QPoint(13, 14), screens), QPoint(13, 14));
  EXPECT_EQ(NativePixels::fromHost(QPoint(13, 14), QPoint(13, 14), screens), QPoint(13, 14));
  // At ratio 1 the readings agree.
  EXPECT_EQ(NativePixels::fromHost(QPoint(1000, 30), QPoint(0, 400), {{QRect(0, 0, 1280, 800), QPoint(0, 0), 1}}),
            QPoint(1000, 30));
}

// What the tray hosts report is in their pixels. On a 2560×1600 screen at ratio 2 under a 56 px
// top panel, a popover opens 4 logical pixels under the item, never 64 device pixels lower as
// when the panel's extent was taken for logical pixels.
TEST(NativePixels, AtRatioTwoThePopoverOpensFourLogicalPixelsUnderTheItem) {
  const QList<Screen> screens{{QRect(0, 0, 1280, 800), QPoint(0, 0), 2}};
  const QRect screen = screens[0].logical;
  const QRect available(0, 28, 1280, 772);  // under the panel's strut, as Qt gives it
  const QSize popup(300, 400);
  const QPoint pointer(500, 15);
  // The panel window under the click, as the X server tells it.
  const QRect panel = NativePixels::toLogical(QRect(0, 0, 2560, 56), screens);
  EXPECT_EQ(panel, QRect(0, 0, 1280, 28));

  // StatusNotifierItem hosts: Activate(x, y) at the click, in the display's pixels (GNOME
  // Shell) or in the panel's logical ones (LXQt at scale 2).
  for (const QPoint reported : {QPoint(1000, 30), QPoint(500, 15)}) {
    SCOPED_TRACE(reported.x());
    const QPoint click = NativePixels::fromHost(reported, pointer, screens);
    ASSERT_TRUE(Popover::couldBeOnPanel(click, {screen}, panel));
    const QRect anchor = Popover::anchorAt(click, screen, panel);
    const QPoint placed = Popover::placement(anchor, popup, available);
    EXPECT_EQ(placed.y(), panel.bottom() + 1 + Popover::kGap);
    EXPECT_EQ(placed.x(), 500 + (1 - popup.width()) / 2);
  }

  // An XEmbed tray: Qt's own QSystemTrayIcon::geometry(), already logical (measured under
  // trayer at scale 2: a 44 px icon at device x 2424 comes as 22 px at 1212). Mapping it
  // again would halve it. trayer's icon there: 54 device px tall at y 1.
  const QRect item(1000, 1, 22, 27);
  const QPoint placed = Popover::placement(item, popup, available);
  EXPECT_EQ(placed.y(), item.bottom() + 1 + Popover::kGap);
  EXPECT_EQ(placed.x(), 1000 + (22 - popup.width()) / 2);
}
