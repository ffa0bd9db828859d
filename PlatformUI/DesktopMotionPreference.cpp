/*
 * Decides whether to reduce motion from two inputs, the desktop portal's animation setting and the
 * power profile. The constructor computes a first answer, subscribes to both sources and only then
 * asks the portal for the current value, so a change in between is not missed. Replies, setting
 * signals and profile changes all end in update, which stores the setting, recomputes the answer
 * and emits changed only when it flips.
 */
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

// The portal wraps values in one or two variants depending on the method and version.
QVariant unwrap(QVariant value) {
  // A bool inside two variants takes two rounds and a plain bool takes none.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

std::optional<bool> asBool(const QVariant& raw) {
  const QVariant value = unwrap(raw);
  // The type is checked strictly because toBool would also turn a number or a string into an
  // answer; here such a value counts as unknown.
  if (value.typeId() != QMetaType::Bool) return std::nullopt;
  return value.toBool();
}

}  // namespace

bool DesktopMotionPreference::reducesMotion(std::optional<bool> animationsEnabled, const std::optional<QString>& powerProfile) {
  // An optional without a value does not equal false, so an unknown setting falls through to the
  // power profile. Enabled animations do not outweigh power-saver: the result is still true.
  if (animationsEnabled == false) return true;
  return powerProfile == QStringLiteral("power-saver");
}

std::unique_ptr<DesktopMotionPreference> DesktopMotionPreference::forThisMachine(
    std::shared_ptr<const PowerProfileWatcher> powerProfile) {
  return std::make_unique<DesktopMotionPreference>(QDBusConnection::sessionBus(), std::move(powerProfile));
}

DesktopMotionPreference::DesktopMotionPreference(QDBusConnection sessionBus,
                                                 std::shared_ptr<const PowerProfileWatcher> powerProfile,
                                                 QObject* parent)
    : MotionPreference(parent), session_(std::move(sessionBus)), powerProfile_(std::move(powerProfile)) {
  reducing_ = reducesMotion();
  // The stored setting is passed back in unchanged, so a profile change only recomputes the
  // answer. The watcher must not be null, as it is used here and in profile() without a check.
  connect(powerProfile_.get(), &PowerProfileWatcher::profileChanged, this, [this] { update(animationsEnabled_); });
  if (session_.isConnected()) {
    session_.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QString, QString, QDBusVariant)));
    readAnimations();
  }
}

void DesktopMotionPreference::readAnimations() {
  auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
  message << kInterfaceNamespace << kAnimationsKey;
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(message, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    // An error or a timeout after 5000 ms keeps the setting known so far, whereas a reply that
    // holds no bool resets it to unknown.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    update(asBool(reply.arguments().constFirst()));
  });
}

void DesktopMotionPreference::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  // The portal sends this signal for other settings too, so both namespace and key have to match.
  if (nameSpace != kInterfaceNamespace || key != kAnimationsKey) return;
  update(asBool(value.variant()));
}

std::optional<QString> DesktopMotionPreference::profile() const {
  // An empty name stands for an unknown profile, which never equals power-saver.
  if (powerProfile_->profile().isEmpty()) return std::nullopt;
  return powerProfile_->profile();
}

void DesktopMotionPreference::update(std::optional<bool> animations) {
  animationsEnabled_ = animations;
  const bool reducing = reducesMotion();
  // Under power-saver, switching animations off changes the stored setting but not the answer, so
  // nothing is emitted.
  if (reducing == reducing_) return;
  reducing_ = reducing;
  emit changed();
}

}  // namespace vesk
