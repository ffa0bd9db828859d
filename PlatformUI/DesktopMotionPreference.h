#pragma once
#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "PlatformUI/MotionPreference.h"
#include "PlatformUI/PowerProfileWatcher.h"

namespace vesk {

// The desktop's motion preference: animations turned off in the desktop settings (the XDG
// desktop portal's org.gnome.desktop.interface enable-animations) or the power-saver profile
// the app's PowerProfileWatcher follows. A source that is not there counts as "animate".
class DesktopMotionPreference final : public MotionPreference {
  Q_OBJECT
 public:
  // The decision from the two facts; none means the source is unavailable.
  static bool reducesMotion(std::optional<bool> animationsEnabled, const std::optional<QString>& powerProfile);

  // Reads the portal asynchronously and follows its changes and those of `powerProfile`.
  DesktopMotionPreference(QDBusConnection sessionBus, std::shared_ptr<const PowerProfileWatcher> powerProfile,
                          QObject* parent = nullptr);
  // The portal on the session bus and the app's power profile.
  static std::unique_ptr<DesktopMotionPreference> forThisMachine(std::shared_ptr<const PowerProfileWatcher> powerProfile);

  bool isAvailable() const override { return session_.isConnected() || powerProfile_->isAvailable(); }
  bool reducesMotion() const override { return reducesMotion(animationsEnabled_, profile()); }

 private slots:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void readAnimations();
  std::optional<QString> profile() const;
  void update(std::optional<bool> animations);

  QDBusConnection session_;
  std::shared_ptr<const PowerProfileWatcher> powerProfile_;
  std::optional<bool> animationsEnabled_;
  bool reducing_ = false;
};

}  // namespace vesk
