#include "PlatformUI/Popover.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "tests/support/ManualClock.h"
#include "tests/support/RecordingStatusItem.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using namespace std::chrono_literals;

TEST(Popover, Placement) {
  const QRect screen(0, 0, 1280, 800);
  const QSize popup(300, 200);
  const int gap = Popover::kGap;
  struct Case {
    const char* what;
    QRect anchor;
    QRect available;
    QPoint expected;
  };
  const Case cases[] = {
      {"top panel: below, centred", {600, 0, 24, 24}, {0, 24, 1280, 776}, {612 - 150, 24 + gap}},
      {"top panel, right corner: clamped", {1250, 0, 24, 24}, {0, 24, 1280, 776}, {1280 - 300, 24 + gap}},
      {"top panel, left corner: clamped", {2, 0, 24, 24}, {0, 24, 1280, 776}, {0, 24 + gap}},
      {"bottom panel: above", {600, 776, 24, 24}, {0, 0, 1280, 776}, {612 - 150, 776 - gap - 200}},
      {"left panel: beside", {0, 400, 32, 24}, {32, 0, 1248, 800}, {32 + gap, 412 - 100}},
      {"right panel: beside", {1248, 780, 32, 24}, {0, 0, 1248, 800}, {1248 - gap - 300, 800 - 200}},
      {"pointer in the middle of the screen", {640, 300, 1, 1}, screen, {640 - 149, 301 + gap}},
      {"popup taller than the area", {600, 0, 24, 24}, {0, 24, 1280, 150}, {462, 24}},
  };
  for (const auto& c : cases) EXPECT_EQ(Popover::placement(c.anchor, popup, c.available), c.expected) << c.what;
}

TEST(Popover, OpensAtTheItemOrThePointerAndTogglesShut) {
  test::qtApp();
  auto clock = std::make_shared<ManualClock>();
  Popover popover(nullptr, clock);
  auto* label = new QLabel("Memory");
  label->setFixedSize(200, 100);
  popover.setContent(label);
  int opened = 0, closed = 0;
  QObject::connect(&popover, &Popover::opened, [&] { ++opened; });
  QObject::connect(&popover, &Popover::closed, [&] { ++closed; });

  RecordingStatusItem item;
  item.placedAt = QRect(400, 0, 24, 24);
  popover.toggle(item);
  ASSERT_TRUE(popover.isVisible());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(popover.pos(), Popover::placement(*item.placedAt, popover.size(), available));
  EXPECT_EQ(opened, 1);

  popover.toggle(item);
  EXPECT_FALSE(popover.isVisible());
  EXPECT_EQ(closed, 1);

  // The click that closed it (outside the popup, on the item) arrives right after: no reopening.
  popover.toggle(item);
  EXPECT_FALSE(popover.isVisible());
  clock->advance(Popover::kReopenGuard);
  item.placedAt.reset();  // the desktop does not say where the item is: at the pointer
  popover.toggle(item);
  EXPECT_TRUE(popover.isVisible());
  EXPECT_TRUE(available.contains(popover.geometry()));
  popover.hide();
}

TEST(Popover, FollowsItsContentsSizeWhileOpen) {
  test::qtApp();
  Popover popover(nullptr, std::make_shared<ManualClock>());
  auto* content = new QLabel("Disk");
  content->setFixedSize(300, 120);
  popover.setContent(content);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect anchor(available.left() + 200, available.bottom() - 23, 24, 24);  // a bottom panel
  popover.showAnchored(anchor);
  ASSERT_EQ(popover.size(), QSize(300, 120));
  for (int height : {400, 90}) {  // grows, then shrinks: always above the item, inside the screen
    content->setFixedSize(300, height);
    ASSERT_TRUE(test::waitUntil([&] { return popover.height() == height; })) << height;
    EXPECT_EQ(popover.pos(), Popover::placement(anchor, popover.size(), available)) << height;
    EXPECT_EQ(popover.geometry().bottom(), anchor.top() - 1 - Popover::kGap) << height;
  }
  popover.hide();
}

TEST(Popover, ContentTallerThanTheScreenScrolls) {
  test::qtApp();
  Popover popover(nullptr, std::make_shared<ManualClock>());
  auto* content = new QLabel("Network");
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  content->setFixedSize(300, available.height() + 200);
  popover.setContent(content);
  popover.showAnchored(QRect(available.left() + 200, available.top(), 24, 24));
  EXPECT_EQ(popover.height(), available.height());
  EXPECT_GT(popover.width(), 300);  // room for the scroll bar beside the content
  EXPECT_TRUE(available.contains(popover.geometry()));
  EXPECT_EQ(content->width(), 300);
  EXPECT_EQ(content->height(), available.height() + 200);  // whole, not squeezed
  popover.hide();
}
