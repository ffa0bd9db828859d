// A status item over the StatusNotifierItem protocol, seen from a panel: a watcher on a private
// session bus and a host that reads the item's properties and clicks it.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "PlatformUI/Popover.h"
#include "PlatformUI/StatusNotifierItem.h"
#include "PlatformUI/StatusNotifierItemAdaptor.h"
#include "tests/PlatformUI/FakeStatusNotifierWatcher.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";

StatusNotifierItem::Connect connectTo(test::PrivateBus& bus) {
  return [address = bus.address()](const QString& name) { return QDBusConnection::connectToBus(address, name); };
}

QVariant property(QDBusConnection& host, const QString& service, const char* name) {
  QDBusMessage get = QDBusMessage::createMethodCall(service, StatusNotifierItem::kObjectPath,
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QString::fromLatin1(kInterface) << QString::fromLatin1(name);
  const QDBusMessage reply = host.call(get, QDBus::BlockWithGui);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

template <class T>
T demarshal(const QVariant& value) {
  T result;
  value.value<QDBusArgument>() >> result;
  return result;
}

// A square in one colour, a different one per side, so the host's choice can be told apart.
QImage square(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(QColor(0x11, 0x22, side));
  return image;
}

struct Panel {
  test::PrivateBus bus;
  QDBusConnection host = bus.connect();
  test::FakeStatusNotifierWatcher watcher{host};
};

// A panel showing one item.
struct PanelWithItem : Panel {
  StatusNotifierItem item{QStringLiteral("vesk-cpu"), QStringLiteral("Processor"), connectTo(bus), Scheduler::main()};
  PanelWithItem() {
    item.setPicture(square);
    item.setVisible(true);
  }
  bool shown() {
    return test::waitUntil([&] { return item.isRegistered(); });
  }
};

TEST(StatusNotifierItemTest, AHostReadsTheItemsPropertiesAndHearsItsLabel) {
  Panel panel;
  ASSERT_TRUE(panel.watcher.registered);
  registerStatusNotifierTypes();
  StatusNotifierItem item(QStringLiteral("vesk-cpu"), QStringLiteral("Processor"), connectTo(panel.bus),
                          Scheduler::main());
  item.setPicture(square);
  item.setToolTip(QStringLiteral("Processor 42%"));
  item.setLabel(QStringLiteral("42%"));
  item.setVisible(true);
  ASSERT_TRUE(test::waitUntil([&] { return item.isRegistered(); }));
  ASSERT_EQ(panel.watcher.items.size(), 1);
  const QString service = panel.watcher.items.first();
  EXPECT_EQ(service, panel.watcher.senders.first());  // its own unique name, as every watcher takes

  EXPECT_EQ(property(panel.host, service, "Id").toString(), QStringLiteral("vesk-cpu"));
  EXPECT_EQ(property(panel.host, service, "Title").toString(), QStringLiteral("Processor"));
  EXPECT_EQ(property(panel.host, service, "Status").toString(), QStringLiteral("Active"));
  EXPECT_FALSE(property(panel.host, service, "ItemIsMenu").toBool());
  EXPECT_EQ(property(panel.host, service, "XAyatanaLabel").toString(), QStringLiteral("42%"));
  const auto tip = demarshal<SniToolTip>(property(panel.host, service, "ToolTip"));
  EXPECT_EQ(tip.title, QStringLiteral("Processor"));
  EXPECT_EQ(tip.text, QStringLiteral("Processor 42%"));
  // Screen readers (and GNOME's extension, which asks for them) get the picture's meaning.
  EXPECT_EQ(property(panel.host, service, "IconAccessibleDesc").toString(), QStringLiteral("Processor 42%"));
  EXPECT_EQ(property(panel.host, service, "AttentionAccessibleDesc").toString(), QStringLiteral("Processor 42%"));

  // One pixmap per slot size, each drawn for its size, in ARGB network byte order.
  const auto pixmaps = demarshal<SniPixmaps>(property(panel.host, service, "IconPixmap"));
  ASSERT_EQ(pixmaps.size(), static_cast<qsizetype>(std::size(StatusItem::kPictureSides)));
  for (int i = 0; i < pixmaps.size(); ++i) {
    const int side = StatusItem::kPictureSides[i];
    EXPECT_EQ(pixmaps[i].width, side);
    EXPECT_EQ(pixmaps[i].height, side);
    ASSERT_EQ(pixmaps[i].argb.size(), side * side * 4);
    EXPECT_EQ(pixmaps[i].argb.left(4), QByteArray::fromHex("ff1122") + QByteArray(1, char(side)));
  }

  test::StatusNotifierSignals heard(panel.host, service);
  item.setLabel(QStringLiteral("57%"));
  item.setLabel(QStringLiteral("57%"));  // unchanged: no signal
  item.setLabel(QStringLiteral("100%"));
  ASSERT_TRUE(test::waitUntil([&] { return heard.labels.size() >= 2; }));
  EXPECT_EQ(heard.labels, QStringList({"57%", "100%"}));
  EXPECT_EQ(property(panel.host, service, "XAyatanaLabel").toString(), QStringLiteral("100%"));

  // Hidden, the item leaves the bus, and the host with it.
  item.setVisible(false);
  EXPECT_FALSE(item.isRegistered());
  ASSERT_TRUE(test::waitUntil([&] { return !property(panel.host, service, "Id").isValid(); }));
}

// GNOME's extension (its watcher is GNOME Shell) shows labels and never tooltips: the item learns
// that, and stops announcing tooltips there; screen readers get the title, as the value is in
// the label. Other hosts hear every tooltip.
TEST(StatusNotifierItemTest, LearnsWhetherItsHostIsGnomeShell) {
  for (const bool gnome : {false, true}) {
    SCOPED_TRACE(gnome ? "GNOME Shell" : "another panel");
    Panel panel;
    if (gnome) {
      ASSERT_TRUE(panel.host.registerService(StatusNotifierItem::kGnomeShellService));
    }
    StatusNotifierItem item(QStringLiteral("vesk-cpu"), QStringLiteral("Processor"), connectTo(panel.bus),
                            Scheduler::main());
    int hostChanges = 0;
    QObject::connect(&item, &StatusItem::hostChanged, [&] { ++hostChanges; });
    item.setPicture(square);
    item.setToolTip(QStringLiteral("Processor 42%"));
    item.setVisible(true);
    ASSERT_TRUE(test::waitUntil([&] { return item.isRegistered(); }));
    if (gnome) {
      ASSERT_TRUE(test::waitUntil([&] { return item.showsLabel(); }));
    }
    test::processEvents();
    EXPECT_EQ(item.showsLabel(), gnome);
    EXPECT_EQ(hostChanges, gnome ? 1 : 0);
    EXPECT_FALSE(item.showsAnimation());

    const QString service = panel.watcher.items.first();
    test::StatusNotifierSignals heard(panel.host, service);
    item.setToolTip(QStringLiteral("Processor 43%"));
    item.setLabel(QStringLiteral("43%"));
    ASSERT_TRUE(test::waitUntil([&] { return heard.labels.size() == 1; }));
    EXPECT_EQ(heard.toolTips, gnome ? 0 : 1);
    EXPECT_EQ(demarshal<SniToolTip>(property(panel.host, service, "ToolTip")).text, QStringLiteral("Processor 43%"));
    EXPECT_EQ(property(panel.host, service, "IconAccessibleDesc").toString(),
              gnome ? QStringLiteral("Processor") : QStringLiteral("Processor 43%"));
  }
}

// An animation must not make the host fetch and redraw the icon many times a second.
TEST(StatusNotifierItemTest, PicturesReachTheHostAtMostOncePerIntervalTheLatestLast) {
  test::qtApp();
  ManualScheduler scheduler;
  StatusNotifierItem item(QStringLiteral("vesk"), QStringLiteral("Vesk"), StatusNotifierItem::sessionBus(), scheduler);
  int announced = 0;
  QObject::connect(&item, &StatusNotifierItem::iconChanged, [&] { ++announced; });
  auto shade = [](int value) {
    return [value](int side) {
      QImage image(side, side, QImage::Format_ARGB32);
      image.fill(QColor(value, 0, 0));
      return image;
    };
  };
  // The red channel of the picture the host reads (ARGB, network byte order).
  auto shown = [&] { return static_cast<int>(static_cast<uchar>(item.pixmaps().front().argb.at(1))); };

  item.setPicture(shade(1));
  EXPECT_EQ(announced, 1);  // the first change goes out at once
  for (int value = 2; value <= 6; ++value) item.setPicture(shade(value));
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(shown(), 1);  // the host still reads what it was told of
  scheduler.advance(StatusNotifierItem::kIconInterval);
  EXPECT_EQ(announced, 2);
  EXPECT_EQ(shown(), 6);  // frames in between are skipped
  scheduler.advance(StatusNotifierItem::kIconInterval);
  EXPECT_EQ(announced, 2);  // nothing new

  // After a quiet interval a change goes out at once again; going back to the shown picture
  // within an interval sends nothing.
  scheduler.advance(StatusNotifierItem::kIconInterval);
  item.setPicture(shade(7));
  EXPECT_EQ(announced, 3);
  item.setPicture(shade(8));
  item.setPicture(shade(7));
  scheduler.advance(StatusNotifierItem::kIconInterval);
  EXPECT_EQ(announced, 3);
  EXPECT_EQ(shown(), 7);
}

TEST(StatusNotifierItemTest, ActivateOpensThePopoverAtThatPointOutsideTheItem) {
  PanelWithItem panel;
  ASSERT_TRUE(panel.shown());
  StatusNotifierItem& item = panel.item;
  auto clock = std::make_shared<ManualClock>();
  Popover popover(nullptr, clock);
  auto* content = new QWidget;
  content->setFixedSize(120, 80);
  popover.setContent(content);
  QObject::connect(&item, &StatusItem::clicked, &popover, [&] { popover.toggle(item); });

  struct Case {
    QPoint at;  // where the host says the click was
  };
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const Case c : {Case{{screen.center().x(), screen.top() + 5}}, Case{{screen.center().x(), screen.bottom() - 5}},
                       Case{{screen.right() - 5, screen.top() + 5}}}) {
    SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    QDBusMessage activate = QDBusMessage::createMethodCall(panel.watcher.items.last(), StatusNotifierItem::kObjectPath,
                                                           kInterface, "Activate");
    activate << c.at.x() << c.at.y();
    panel.host.asyncCall(activate);
    ASSERT_TRUE(test::waitUntil([&] { return popover.isVisible(); }));
    const QRect shown = popover.frameGeometry();
    EXPECT_FALSE(shown.contains(c.at));
    EXPECT_TRUE(screen.contains(shown));
    // Right above or below the click, overlapping it horizontally.
    EXPECT_LE(std::min(std::abs(shown.top() - c.at.y()), std::abs(shown.bottom() - c.at.y())), 2 * Popover::kGap);
    EXPECT_LE(shown.left(), c.at.x());
    EXPECT_GE(shown.right(), c.at.x());
    popover.hide();
    clock->advance(Popover::kReopenGuard);
  }
}

// GNOME Shell's extension sends Activate on a single click only until one succeeds: it gets
// "cancelled" back, every other host a plain reply; the popover opens either way.
TEST(StatusNotifierItemTest, ActivateFromGnomeShellIsAnsweredAsCancelled) {
  PanelWithItem panel;
  ASSERT_TRUE(panel.shown());
  StatusNotifierItem& item = panel.item;
  int clicks = 0;
  QObject::connect(&item, &StatusItem::clicked, [&] { ++clicks; });
  struct Case {
    const char* what;
    bool ownsGnomeShellName;
    QDBusMessage::MessageType reply;
    const char* error;
  };
  for (const Case c : {Case{"another host", false, QDBusMessage::ReplyMessage, ""},
                       Case{"GNOME Shell", true, QDBusMessage::ErrorMessage,
                            StatusNotifierItemAdaptor::kActivationCancelled}}) {
    SCOPED_TRACE(c.what);
    if (c.ownsGnomeShellName) {
      ASSERT_TRUE(panel.host.registerService(StatusNotifierItem::kGnomeShellService));
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(panel.watcher.items.last(), StatusNotifierItem::kObjectPath,
                                                           kInterface, "Activate");
    activate << 700 << 12;
    const int before = clicks;
    const QDBusMessage reply = panel.host.call(activate, QDBus::BlockWithGui);
    EXPECT_EQ(reply.type(), c.reply);
    EXPECT_EQ(reply.errorName(), QString::fromLatin1(c.error));
    EXPECT_EQ(clicks, before + 1);
    EXPECT_EQ(item.geometry(), QRect(700, 12, 1, 1));
  }
}

TEST(StatusNotifierItemTest, RegistersAgainWhenThePanelStartsLater) {
  test::PrivateBus bus;
  StatusNotifierItem item(QStringLiteral("vesk-memory"), QStringLiteral("Memory"), connectTo(bus), Scheduler::main());
  item.setPicture(square);
  item.setVisible(true);
  QDBusConnection host = bus.connect();
  EXPECT_FALSE(StatusNotifierItem::watcherAvailable(host));
  test::FakeStatusNotifierWatcher watcher(host);
  ASSERT_TRUE(test::waitUntil([&] { return item.isRegistered(); }));
  EXPECT_EQ(watcher.items, QStringList({item.busName()}));
}

}  // namespace
}  // namespace vesk
