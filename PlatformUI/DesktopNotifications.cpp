/*
 * Sends notifications over D-Bus without blocking. deliver() first learns whether the server reads
 * bodies as markup, then notify() sends the text and stores the id the server answers with. That
 * id, kept in shown_ under the caller's identifier, lets a later delivery replace the notification
 * until onClosed() drops it. Replies come through the event loop, so it must run for these calls
 * to complete.
 */
#include "PlatformUI/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include "Platform/Log.h"
#include "Platform/Paths.h"

namespace vesk {

namespace {
const Log& log() {
  static const Log instance("Notifications");
  return instance;
}
constexpr int kCallTimeoutMs = 5000;
}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  // SLOT() matches by text at run time, so the parameter types here must stay the same as those of
  // onClosed(). kService serves as both the bus name and the interface name.
  if (bus_.isConnected())
    bus_.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

std::shared_ptr<DesktopNotifications> DesktopNotifications::forThisMachine() {
  return std::make_shared<DesktopNotifications>(QDBusConnection::sessionBus());
}

std::optional<uint> DesktopNotifications::notificationId(const std::string& identifier) const {
  auto it = shown_.constFind(QString::fromStdString(identifier));
  if (it == shown_.cend()) return std::nullopt;
  return *it;
}

void DesktopNotifications::onClosed(uint id, uint /*reason*/) {
  // The signal carries only the server's id while the map is keyed by identifier, so the values
  // are searched. erase() already returns the next entry, hence no extra step after it; an unknown
  // id changes nothing.
  for (auto it = shown_.begin(); it != shown_.end();) it = *it == id ? shown_.erase(it) : std::next(it);
}

void DesktopNotifications::deliver(const std::string& identifierText, const std::string& titleText,
                                   const std::string& bodyText, Completion done) {
  const QString identifier = QString::fromStdString(identifierText);
  const QString title = QString::fromStdString(titleText);
  const QString body = QString::fromStdString(bodyText);
  // Here `done` runs before deliver() returns; the other outcomes arrive later, from a reply.
  if (!bus_.isConnected()) {
    if (done) done(Outcome::Unavailable);
    return;
  }
  if (bodyMarkup_) {
    notify(identifier, title, body, std::move(done));
    return;
  }
  // Servers with body markup would read outside text as markup; ask once which kind this is.
  auto call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this, done = std::move(done)] {
    watcher->deleteLater();
    QDBusPendingReply<QStringList> reply = *watcher;
    // bodyMarkup_ stays unset after an error, so the next delivery asks the server again.
    if (reply.isError()) {
      if (done) done(Outcome::Unavailable);
      return;
    }
    bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
    notify(identifier, title, body, done);
  });
}

void DesktopNotifications::notify(const QString& identifier, const QString& title, const QString& body, Completion done) {
  // An id of 0 asks the server for a new notification.
  const uint replaces = shown_.value(identifier, 0);
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(Paths::kBundleId)}};
  auto call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The order and types follow the Notify signature, and -1 leaves the display time to the server.
  // bodyMarkup_ must be set before this point. With markup, "a < b" is sent as "a &lt; b"; without
  // it, escaping would show up as literal text.
  call << QStringLiteral("Vesk") << replaces << QString::fromLatin1(Paths::kBundleId) << title
       << (*bodyMarkup_ ? body.toHtmlEscaped() : body) << QStringList{} << hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this] {
    watcher->deleteLater();
    QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
      if (reply.error().type() != QDBusError::ServiceUnknown)  // no service: quietly unavailable
        log().error("Notification failed: " + reply.error().message().toStdString());
      if (done) done(Outcome::Unavailable);
      return;
    }
    shown_.insert(identifier, reply.value());
    if (done) done(Outcome::Shown);
  });
}

}  // namespace vesk
