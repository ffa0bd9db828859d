#pragma once
#include <QDBusConnection>
#include <QObject>

#include <memory>

#include "PlatformUI/ScreenWatcher.h"

namespace vesk {

// Screens count as asleep while the desktop's screen saver is active
// (org.freedesktop.ScreenSaver or org.gnome.ScreenSaver ActiveChanged) or while logind
// prepares the machine for sleep. With neither bus the screens stay awake.
class DBusScreenWatcher final : public QObject, public ScreenWatcher {
  Q_OBJECT
 public:
  DBusScreenWatcher(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent = nullptr);
  // The session and system buses of this machine.
  static std::unique_ptr<DBusScreenWatcher> forThisMachine();
  // The machine's sleep alone (logind on the system bus), and the screen saver alone (the
  // session bus): for a reader that tells the two apart.
  static std::unique_ptr<DBusScreenWatcher> forMachineSleep();
  static std::unique_ptr<DBusScreenWatcher> forScreenSaver();

  bool isAvailable() const override { return session_.isConnected() || system_.isConnected(); }
  void start(std::function<void()> didSleep, std::function<void()> didWake) override;
  void stop() override;

 private slots:
  void screenSaverChanged(bool active);
  void prepareForSleep(bool sleeping);

 private:
  void update();
  QDBusConnection session_;
  QDBusConnection system_;
  std::function<void()> didSleep_, didWake_;
  bool screenSaverActive_ = false, systemSleeping_ = false, asleep_ = false, started_ = false;
};

}  // namespace vesk
