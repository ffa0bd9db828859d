#pragma once
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "PlatformUI/Notifier.h"

namespace vesk {

// Desktop notifications through org.freedesktop.Notifications on the session bus. Delivering
// again under an identifier replaces the notification on screen: its replaces_id is remembered
// until the server says it was closed. Without a notification service the outcome is
// Unavailable, quietly.
class DesktopNotifications final : public QObject, public Notifier {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

  explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);
  // On the app's session bus connection.
  static std::shared_ptr<DesktopNotifications> forThisMachine();

  bool isAvailable() const override { return bus_.isConnected(); }
  void deliver(const std::string& identifier, const std::string& title, const std::string& body,
               Completion done) override;
  // The server's id of the notification shown for `identifier`, if one is on screen.
  std::optional<uint> notificationId(const std::string& identifier) const;

 private slots:
  void onClosed(uint id, uint reason);

 private:
  void notify(const QString& identifier, const QString& title, const QString& body, Completion done);
  QDBusConnection bus_;
  QHash<QString, uint> shown_;
  std::optional<bool> bodyMarkup_;  // the server's capability, asked once
};

}  // namespace vesk
