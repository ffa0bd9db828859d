#pragma once
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vesk {

// Desktop notifications through org.freedesktop.Notifications on the session bus. One
// notification per identifier: delivering again under the same identifier replaces the one on
// screen (its replaces_id is remembered until the server says it was closed). Without a
// notification service the outcome is Unavailable, quietly.
class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  enum class Outcome { Shown, Unavailable };
  using Completion = std::function<void(Outcome)>;

  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  static DesktopNotifications& shared();

  // Shows `title` and `body` (plain text) under `identifier`. `done` runs on the main thread
  // once the server has answered.
  void deliver(const QString& identifier, const QString& title, const QString& body, Completion done = {});
  // The server's id of the notification shown for `identifier`, if one is on screen.
  std::optional<uint> notificationId(const QString& identifier) const;

 private slots:
  void onClosed(uint id, uint reason);

 private:
  void notify(const QString& identifier, const QString& title, const QString& body, Completion done);
  QDBusConnection bus_;
  QHash<QString, uint> shown_;
  std::optional<bool> bodyMarkup_;  // the server's capability, asked once
};

}  // namespace vesk
