/*
 * Plays the notification service on a test bus. The constructor exports the slots and claims the
 * name; after that, calls are logged together with the id each one got, and close() sends the
 * signal that tells clients a notification has gone. A test can pass a returned id to close() to
 * act out the whole life of a notification.
 */
#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace vesk::test {

// org.freedesktop.Notifications for tests: records every Notify call and hands out ids the
// way servers do (a replaced notification keeps its id).
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    uint replacesId;
    QString summary;
    QString body;
    QVariantMap hints;
    uint returnedId;
  };

  explicit FakeNotificationServer(QDBusConnection bus, QStringList capabilities = {"body"})
      : bus_(std::move(bus)), capabilities_(std::move(capabilities)) {
    bus_.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots);
    registered = bus_.registerService("org.freedesktop.Notifications");
  }

  void close(uint id) {
    auto signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                             "NotificationClosed");
    // Both arguments are unsigned to match the signal's D-Bus signature; a plain 2 would be sent
    // as a signed integer.
    signal << id << 2u;
    bus_.send(signal);
  }

  bool registered = false;
  std::vector<Call> calls;

 public slots:
  QStringList GetCapabilities() { return capabilities_; }
  uint Notify(const QString& /*app*/, uint replacesId, const QString& /*icon*/, const QString& summary,
              const QString& body, const QStringList& /*actions*/, const QVariantMap& hints, int /*timeout*/) {
    // Zero means a new notification: the first such call returns 41. A call replacing 41 returns
    // 41 and leaves the counter alone, so the next new one gets 42.
    const uint id = replacesId ? replacesId : ++lastId_;
    calls.push_back({replacesId, summary, body, hints, id});
    return id;
  }

 private:
  QDBusConnection bus_;
  QStringList capabilities_;
  uint lastId_ = 40;
};

}  // namespace vesk::test
