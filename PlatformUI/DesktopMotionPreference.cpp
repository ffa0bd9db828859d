#include "PlatformUI/DesktopMotionPreference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActiveProfile = QStringLiteral("ActiveProfile");

struct PowerService {
  QString service, path, interface;
};
// The daemon's current name first, then the name older releases use.
const PowerService kPowerServices[] = {
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
     QStringLiteral("org.freedesktop.UPower.PowerProfiles")},
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
     QStringLiteral("net.hadess.PowerProfiles")},
};

// The portal wraps values in one or two variants depending on the method and version.
QVariant unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

std::optional<bool> asBool(const QVariant& raw) {
  const QVariant value = unwrap(raw);
  if (value.typeId() != QMetaType::Bool) return std::nullopt;
  return value.toBool();
}

}  // namespace

bool DesktopMotionPreference::reducesMotion(std::optional<bool> animationsEnabled, const std::optional<QString>& powerProfile) {
  if (animationsEnabled == false) return true;
  return powerProfile == QStringLiteral("power-saver");
}

std::unique_ptr<DesktopMotionPreference> DesktopMotionPreference::forThisMachine() {
  return std::make_unique<DesktopMotionPreference>(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

DesktopMotionPreference::DesktopMotionPreference(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent)
    : MotionPreference(parent), session_(std::move(sessionBus)), system_(std::move(systemBus)) {
  if (session_.isConnected()) {
    session_.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QString, QString, QDBusVariant)));
    readAnimations();
  }
  if (system_.isConnected()) {
    for (const auto& power : kPowerServices) {
      system_.connect(power.service, power.path, kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(powerPropertiesChanged(QString, QVariantMap, QStringList)));
      readPowerProfile(power.service, power.path, power.interface);
    }
  }
}

void DesktopMotionPreference::readAnimations() {
  auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
  message << kInterfaceNamespace << kAnimationsKey;
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(message, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    update(asBool(reply.arguments().constFirst()), powerProfile_);
  });
}

void DesktopMotionPreference::readPowerProfile(const QString& service, const QString& path, const QString& interface) {
  auto message = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
  message << interface << kActiveProfile;
  auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(message, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const QVariant value = unwrap(reply.arguments().constFirst());
    if (value.typeId() == QMetaType::QString) update(animationsEnabled_, value.toString());
  });
}

void DesktopMotionPreference::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  if (nameSpace != kInterfaceNamespace || key != kAnimationsKey) return;
  update(asBool(value.variant()), powerProfile_);
}

void DesktopMotionPreference::powerPropertiesChanged(const QString&, const QVariantMap& changedProperties, const QStringList&) {
  const auto found = changedProperties.find(kActiveProfile);
  if (found == changedProperties.end()) return;
  const QVariant value = unwrap(*found);
  if (value.typeId() == QMetaType::QString) update(animationsEnabled_, value.toString());
}

void DesktopMotionPreference::update(std::optional<bool> animations, std::optional<QString> profile) {
  const bool before = reducesMotion();
  animationsEnabled_ = animations;
  powerProfile_ = std::move(profile);
  if (reducesMotion() != before) emit changed();
}

}  // namespace vesk
