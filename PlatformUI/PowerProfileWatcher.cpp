/*
 * Keeps the active power profile in step with the daemon over D-Bus. start() subscribes to
 * property changes under both service names and asks each for the current value. Replies and
 * signals both end in setProfile(), which drops repeats, so the same daemon answering twice is
 * announced once.
 */
#include "PlatformUI/PowerProfileWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk {
namespace {

struct Daemon {
  const char* service;
  const char* path;
};
// The daemon answers under both names; the newer one first.
const Daemon kDaemons[] = {{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
                           {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}};

}  // namespace

PowerProfileWatcher::PowerProfileWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

std::unique_ptr<PowerProfileWatcher> PowerProfileWatcher::forThisMachine() {
  return std::make_unique<PowerProfileWatcher>(QDBusConnection::systemBus());
}

void PowerProfileWatcher::start() {
  // Without a bus connection started_ stays false, so a later call gets past this check once the
  // connection is up; after a successful start further calls do nothing.
  if (started_ || !bus_.isConnected()) return;
  started_ = true;
  for (const Daemon& daemon : kDaemons) {
    // Subscribed before the Get is sent, so a change that happens while the reply is on its way is
    // not missed.
    bus_.connect(daemon.service, daemon.path, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(daemon.service, daemon.path, "org.freedesktop.DBus.Properties", "Get");
    get << QString::fromLatin1(daemon.service) << QStringLiteral("ActiveProfile");
    // The watcher is a child of this object, so destroying the object drops the pending call and
    // the lambda never runs on a dead `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      QDBusPendingReply<QDBusVariant> reply = *call;
      // A name nobody owns answers with an error, which leaves the profile the other name may have
      // delivered.
      if (!reply.isError()) setProfile(reply.value().variant().toString());
      call->deleteLater();
    });
  }
}

void PowerProfileWatcher::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& /*invalidated*/) {
  if (interface != QLatin1String(kDaemons[0].service) && interface != QLatin1String(kDaemons[1].service)) return;
  if (auto found = changed.find(QStringLiteral("ActiveProfile")); found != changed.end())
    setProfile(found->toString());
}

void PowerProfileWatcher::setProfile(const QString& profile) {
  if (profile == profile_) return;
  profile_ = profile;
  emit profileChanged();
}

}  // namespace vesk
