#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace vesk::test {

// org.kde.StatusNotifierWatcher for tests: records which bus names registered an item, as a
// panel's watcher does before its host reads the items.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
 public:
  explicit FakeStatusNotifierWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.registerObject("/StatusNotifierWatcher", this, QDBusConnection::ExportAllSlots);
    registered = bus_.registerService("org.kde.StatusNotifierWatcher");
  }
  ~FakeStatusNotifierWatcher() override {
    bus_.unregisterService("org.kde.StatusNotifierWatcher");
    bus_.unregisterObject("/StatusNotifierWatcher");
  }

  bool registered = false;
  QStringList items;    // the names as sent
  QStringList senders;  // who sent them

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    items << service;
    senders << message().service();
  }

 private:
  QDBusConnection bus_;
};

// The host's side of one item: hears its label and icon signals.
class StatusNotifierSignals : public QObject {
  Q_OBJECT
 public:
  StatusNotifierSignals(QDBusConnection bus, const QString& service) {
    bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "XAyatanaNewLabel", this,
                SLOT(onLabel(QString, QString)));
    bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewIcon", this, SLOT(onIcon()));
    bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewToolTip", this, SLOT(onToolTip()));
  }
  QStringList labels;
  int icons = 0;
  int toolTips = 0;

 public slots:
  void onLabel(const QString& label, const QString&) { labels << label; }
  void onIcon() { ++icons; }
  void onToolTip() { ++toolTips; }
};

}  // namespace vesk::test
