#include "PlatformUI/Popover.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>
#include <string_view>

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
      // Only the clicked point is known (GNOME's top bar): the gap is kept from the panel's edge.
      {"top panel, item short of the edge", {600, 0, 1, 17}, {0, 32, 1280, 768}, {600 - 149, 32 + gap}},
      {"bottom panel, item short of the edge", {600, 785, 1, 15}, {0, 0, 1280, 768}, {600 - 149, 768 - gap - 200}},
      {"left panel, item short of the edge", {0, 400, 12, 1}, {40, 0, 1240, 800}, {40 + gap, 400 - 99}},
  };
  for (const auto& c : cases) EXPECT_EQ(Popover::placement(c.anchor, popup, c.available), c.expected) << c.what;
}

// A host that reports only a point: the item is taken to reach from it to the nearest screen
// edge, and the popup gets the room on the far side of it, never the item's own band.
TEST(Popover, PointsStandForItemsAtTheNearestEdgeAndTheRoomBesideThemLimitsTheHeight) {
  const QRect screen(0, 0, 1280, 800);
  struct Case {
    const char* what;
    QPoint point;
    QRect available;
    std::optional<QRect> panel;  // the window under the point
    QRect anchor;
    int maximumHeight;
  };
  const int gap = Popover::kGap;
  const std::optional<QRect> none;
  const Case cases[] = {
      {"top panel without a strut", {700, 14}, screen, none, {700, 0, 1, 15}, 800 - 15 - gap},
      {"top panel with a strut", {700, 27}, {0, 28, 1280, 772}, none, {700, 0, 1, 28}, 772 - gap},
      {"bottom panel", {300, 790}, {0, 0, 1280, 772}, none, {300, 790, 1, 10}, 772 - gap},
      {"right panel", {1270, 400}, {0, 0, 1240, 800}, none, {1270, 400, 10, 1}, 800},
      // The window under the point tells how far the panel reaches.
      {"top panel under the point", {700, 14}, screen, QRect(0, 0, 1280, 28), {700, 0, 1, 28}, 800 - 28 - gap},
      {"top panel's first item under the point", {12, 13}, screen, QRect(0, 0, 1280, 28), {12, 0, 1, 28}, 800 - 28 - gap},
      {"bottom panel under the point", {300, 790}, screen, QRect(0, 768, 1280, 32), {300, 768, 1, 32}, 768 - gap},
      {"left panel under the point", {10, 400}, {40, 0, 1240, 800}, QRect(0, 0, 40, 800), {0, 400, 40, 1}, 800},
      {"right panel under the point", {1270, 400}, {0, 0, 1236, 800}, QRect(1236, 0, 44, 800), {1236, 400, 44, 1}, 800},
      // A window that is no panel: it reaches past the screen's middle, or does not hold the point.
      {"a large window at the point", {700, 14}, screen, QRect(0, 0, 1280, 700), {700, 0, 1, 15}, 800 - 15 - gap},
      {"a window elsewhere", {700, 14}, screen, QRect(0, 100, 1280, 28), {700, 0, 1, 15}, 800 - 15 - gap},
      // A window over the whole screen (Xwayland's under GNOME Shell) says nothing about the edge.
      {"left dock over a window that covers the screen", {10, 400}, {40, 0, 1240, 800}, screen, {0, 400, 11, 1}, 800},
  };
  for (const auto& c : cases) {
    const QRect anchor = Popover::anchorAt(c.point, screen, c.panel);
    EXPECT_EQ(anchor, c.anchor) << c.what;
    EXPECT_EQ(Popover::maximumHeight(anchor, c.available), c.maximumHeight) << c.what;
    const QSize tall(300, 2000);
    const QSize fitted(300, std::min(tall.height(), c.maximumHeight));
    const QRect placed(Popover::placement(anchor, fitted, c.available), fitted);
    EXPECT_FALSE(placed.intersects(anchor)) << c.what;
    EXPECT_TRUE(c.available.contains(placed)) << c.what;
    // A popup beside a panel under the point stays off the whole panel.
    if (std::string_view(c.what).ends_with("under the point")) {
      EXPECT_FALSE(placed.intersects(*c.panel)) << c.what;
    }
  }
}

// Hosts differ in what Activate's point means: screen coordinates of the click, or coordinates
// inside the item. Only a point where a panel can be places the popup.
TEST(Popover, OnlyAPointWhereAPanelCanBePlacesThePopup) {
  const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
  const std::optional<QRect> none;
  struct Case {
    const char* what;
    QPoint point;
    std::optional<QRect> panel;
    bool onPanel;
  };
  const Case cases[] = {
      {"top bar, screen coordinates", {1100, 17}, none, true},
      {"bottom panel", {640, 790}, none, true},
      {"left dock", {30, 400}, none, true},
      {"right edge of the second screen", {3190, 500}, none, true},
      {"top bar of the second screen", {2000, 12}, none, true},
      {"coordinates inside the item", {10, 17}, none, false},
      {"the largest item's far corner", {63, 63}, none, false},
      {"the middle of the screen", {640, 400}, none, false},
      {"off every screen", {-5, 300}, none, false},
      {"below the second screen", {2000, 1100}, none, false},
      {"inside a top panel", {10, 17}, QRect(0, 0, 1280, 34), true},
      {"inside a right panel", {1270, 400}, QRect(1236, 0, 44, 800), true},
      {"inside a window that is no panel", {10, 17}, QRect(0, 0, 1280, 760), false},
      {"a panel that does not hold the point", {1100, 17}, QRect(0, 766, 1280, 34), false},
      {"top bar over a window that covers the screen", {1100, 17}, QRect(0, 0, 1280, 800), true},
      {"the middle of a window that covers the screen", {640, 400}, QRect(0, 0, 1280, 800), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Popover::couldBeOnPanel(c.point, screens, c.panel), c.onPanel) << c.what;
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

  // The click whose panel took the focus (closing it) arrives right after: no reopening.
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
  const QRect item(available.left() + 200, available.top(), 24, 24);  // a panel inside the area
  popover.showAnchored(item);
  EXPECT_EQ(popover.height(), Popover::maximumHeight(item, available));
  EXPECT_GT(popover.width(), 300);  // room for the scroll bar beside the content
  EXPECT_TRUE(available.contains(popover.geometry()));
  EXPECT_FALSE(popover.geometry().intersects(item));
  EXPECT_EQ(content->width(), 300);
  EXPECT_EQ(content->height(), available.height() + 200);  // whole, not squeezed
  popover.hide();
}

// Under Qt's Wayland plugins the compositor places the window once, at the size it is first
// shown with (sway centres it): the popover gets its final size before it is shown, no taller
// than the screen less a panel's reach at either edge, and keeps it; content that grows scrolls.
TEST(Popover, WhereTheCompositorPlacesItTheWindowHasItsFinalSizeBeforeItIsShown) {
  using Placement = Popover::Placement;
  for (const char* platform : {"wayland", "wayland-egl", "wayland-xcomposite-glx"})
    EXPECT_EQ(Popover::placementFor(QString::fromLatin1(platform)), Placement::byCompositor) << platform;
  for (const char* platform : {"xcb", "offscreen", ""})
    EXPECT_EQ(Popover::placementFor(QString::fromLatin1(platform)), Placement::byPopover) << platform;
  EXPECT_EQ(Popover::compositorPlacedHeight(QRect(0, 0, 1280, 800)), 800 - 2 * Popover::kPanelReach);
  EXPECT_EQ(Popover::compositorPlacedHeight(QRect(0, 0, 1024, 300)), 150);
  EXPECT_EQ(Popover::shownHeight(Popover::Content::grows, 155, 608), 608);
  EXPECT_EQ(Popover::shownHeight(Popover::Content::settled, 350, 608), 350);
  EXPECT_EQ(Popover::shownHeight(Popover::Content::settled, 900, 608), 608);

  test::qtApp();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const int limit = Popover::compositorPlacedHeight(available);
  struct Case {
    const char* name;
    Popover::Content kind;
    int shownHeight;
  };
  const Case cases[] = {
      {"a detail that shows a spinner first", Popover::Content::grows, limit},
      {"content that has what it shows", Popover::Content::settled, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Popover popover(nullptr, std::make_shared<ManualClock>(), Placement::byCompositor);
    auto* content = new QLabel("CPU");
    content->setFixedSize(300, 120);
    popover.setContent(content, c.kind);
    std::optional<QSize> shown;
    QObject::connect(&popover, &Popover::opened, [&] { shown = popover.size(); });
    popover.showAnchored(QRect(QPoint(11, 17), QSize(1, 1)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->height(), c.shownHeight);
    EXPECT_GT(shown->width(), 300);  // the scroll bar's room, for content that grows past the height
    EXPECT_LE(shown->height(), available.height());

    content->setFixedSize(300, available.height() + 200);  // the data is in
    test::processEvents();
    popover.layout()->activate();  // what the window would do at once if it followed its content
    EXPECT_EQ(popover.size(), *shown);
    EXPECT_EQ(content->height(), available.height() + 200);  // whole, scrolled
    EXPECT_EQ(content->pos().y(), 0);
    popover.hide();
  }
}

TEST(Popover, OpeningOneClosesTheOtherAtOnce) {
  test::qtApp();
  auto clock = std::make_shared<ManualClock>();
  Popover first(nullptr, clock), second(nullptr, clock);
  for (Popover* popover : {&first, &second}) {
    auto* label = new QLabel("Detail");
    label->setFixedSize(200, 100);
    popover->setContent(label);
  }
  RecordingStatusItem cpu, memory;
  cpu.placedAt = QRect(400, 0, 24, 24);
  memory.placedAt = QRect(430, 0, 24, 24);
  first.toggle(cpu);
  ASSERT_TRUE(first.isVisible());
  second.toggle(memory);  // one click on the other item
  EXPECT_TRUE(second.isVisible());
  EXPECT_FALSE(first.isVisible());
  second.hide();
}

// Return and the keypad's Enter press the focused button, as in the desktop's dialogs; Escape
// closes the popover.
TEST(Popover, EnterPressesTheFocusedButtonAndEscapeCloses) {
  test::qtApp();
  Popover popover(nullptr, std::make_shared<ManualClock>());
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* field = new QLineEdit;
  auto* button = new QPushButton(QStringLiteral("Settings"));
  layout->addWidget(field);
  layout->addWidget(button);
  popover.setContent(content);
  int pressed = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
  popover.showAnchored(QRect(400, 0, 24, 24));

  button->setFocus();
  test::pressKey(popover, Qt::Key_Return);
  EXPECT_EQ(pressed, 1);
  test::pressKey(popover, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(pressed, 2);
  test::pressKey(popover, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(pressed, 2);
  field->setFocus();  // Enter in a field presses no button
  test::pressKey(popover, Qt::Key_Return);
  EXPECT_EQ(pressed, 2);
  EXPECT_TRUE(popover.isVisible());

  test::pressKey(popover, Qt::Key_Escape);
  EXPECT_FALSE(popover.isVisible());
}
