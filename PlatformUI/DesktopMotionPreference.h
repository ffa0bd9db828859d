#pragma once
#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "PlatformUI/MotionPreference.h"

namespace vesk {

// The desktop's motion preference: animations turned off in the desktop settings (the XDG
// desktop portal's org.gnome.desktop.interface enable-animations) or the power-saver profile of
// power-profiles-daemon. A source that is not there counts as "animate".
class DesktopMotionPreference final : public MotionPreference {
  Q_OBJECT
 public:
  // The decision from the two facts; none means the source is unavailable.
  static bool reducesMotion(std::optional<bool> animationsEnabled, const std::optional<QString>& powerProfile);

  // Reads both sources asynchronously and follows their changes.
  DesktopMotionPreference(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent = nullptr);
  // On the session and system buses.
  static std::unique_ptr<DesktopMotionPreference> forThisMachine();

  bool isAvailable() const override { return session_.isConnected() || system_.isConnected(); }
  bool reducesMotion() const override { return reducesMotion(animationsEnabled_, powerProfile_); }

 private slots:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
  void powerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void readAnimations();
  void readPowerProfile(const QString& service, const QString& path, const QString& interface);
  void update(std::optional<bool> animations, std::optional<QString> profile);

  QDBusConnection session_;
  QDBusConnection system_;
  std::optional<bool> animationsEnabled_;
  std::optional<QString> powerProfile_;
};

}  // namespace vesk
