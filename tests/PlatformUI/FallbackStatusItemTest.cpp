// An item that starts in the XEmbed tray because no panel was there yet, and moves to the
// StatusNotifierItem when the panel's watcher appears on the bus.
#include "PlatformUI/FallbackStatusItem.h"

#include <gtest/gtest.h>

#include "tests/PlatformUI/FakeStatusNotifierWatcher.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingStatusItem.h"

namespace vesk {
namespace {

QImage square(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(QColor(0x11, 0x22, side));
  return image;
}

TEST(FallbackStatusItemTest, MovesToTheNotifierWithWhatItShowsWhenAWatcherAppears) {
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "shown" : "hidden");
    test::PrivateBus bus;
    auto tray = std::make_unique<RecordingStatusItem>();
    RecordingStatusItem* trayItem = tray.get();
    bool trayGone = false;
    QObject::connect(trayItem, &QObject::destroyed, [&] { trayGone = true; });
    RecordingStatusItem* notifier = nullptr;
    FallbackStatusItem item(std::move(tray), [&] {
      auto made = std::make_unique<RecordingStatusItem>();
      made->animates = false;
      notifier = made.get();
      return made;
    }, bus.connect());
    int clicks = 0, animationChanges = 0;
    QObject::connect(&item, &StatusItem::clicked, [&] { ++clicks; });
    QObject::connect(&item, &StatusItem::hostChanged, [&] { ++animationChanges; });
    item.setPicture(square);
    item.setToolTip(QStringLiteral("Processor 42%"));
    item.setLabel(QStringLiteral("42%"));
    item.setVisible(visible);

    // No watcher: the tray shows it.
    test::processEvents();
    ASSERT_FALSE(item.hasMoved());
    EXPECT_TRUE(item.showsAnimation());
    EXPECT_EQ(trayItem->visible, visible);
    EXPECT_EQ(trayItem->toolTip, QStringLiteral("Processor 42%"));
    trayItem->click();
    EXPECT_EQ(clicks, 1);

    QDBusConnection panelBus = bus.connect();
    test::FakeStatusNotifierWatcher watcher(panelBus);
    ASSERT_TRUE(watcher.registered);
    ASSERT_TRUE(test::waitUntil([&] { return item.hasMoved(); }));
    ASSERT_TRUE(notifier);
    EXPECT_TRUE(trayGone);
    EXPECT_EQ(notifier->visible, visible);
    EXPECT_EQ(notifier->image(), square(StatusItem::kSinglePictureSide));
    EXPECT_EQ(notifier->toolTip, QStringLiteral("Processor 42%"));
    EXPECT_EQ(notifier->label, QStringLiteral("42%"));
    EXPECT_FALSE(item.showsAnimation());
    EXPECT_EQ(animationChanges, 1);

    // From now on everything goes to the notifier, and its clicks and place come back.
    item.setLabel(QStringLiteral("43%"));
    EXPECT_EQ(notifier->label, QStringLiteral("43%"));
    notifier->placedAt = QRect(700, 14, 1, 1);
    EXPECT_EQ(item.geometry(), QRect(700, 14, 1, 1));
    notifier->click();
    EXPECT_EQ(clicks, 2);
  }
}

// Hosts place items in the order they register: all items move when the watcher appears, in
// the order they were first shown, the hidden ones last.
TEST(FallbackStatusItemTest, ItemsMoveTogetherInTheOrderTheyWereShown) {
  test::PrivateBus bus;
  std::vector<std::string> moved;
  auto make = [&](std::string name) {
    return std::make_unique<FallbackStatusItem>(std::make_unique<RecordingStatusItem>(), [&moved, name] {
      moved.push_back(name);
      return std::make_unique<RecordingStatusItem>();
    }, bus.connect());
  };
  auto hidden = make("hidden"), network = make("network"), main = make("main"), cpu = make("cpu");
  main->setVisible(true);
  cpu->setVisible(true);
  network->setVisible(true);
  cpu->setVisible(false);
  cpu->setVisible(true);  // keeps its first place
  QDBusConnection panelBus = bus.connect();
  test::FakeStatusNotifierWatcher watcher(panelBus);
  ASSERT_TRUE(test::waitUntil([&] { return moved.size() == 4; }));
  EXPECT_EQ(moved, (std::vector<std::string>{"main", "cpu", "network", "hidden"}));
}

// A watcher already there when the item is made (it came between the caller's look and the
// item's watch): the notifier takes over at once.
TEST(FallbackStatusItemTest, AWatcherAlreadyThereTakesOverAtOnce) {
  test::PrivateBus bus;
  QDBusConnection panelBus = bus.connect();
  test::FakeStatusNotifierWatcher watcher(panelBus);
  ASSERT_TRUE(watcher.registered);
  FallbackStatusItem item(std::make_unique<RecordingStatusItem>(), [] { return std::make_unique<RecordingStatusItem>(); },
                          bus.connect());
  EXPECT_TRUE(item.hasMoved());
}

}  // namespace
}  // namespace vesk
