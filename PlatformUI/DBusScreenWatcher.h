#pragma once
#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

#include "PlatformUI/ScreenWatcher.h"

namespace vesk {

// Screens count as asleep while the desktop's screen saver is active
// (org.freedesktop.ScreenSaver or org.gnome.ScreenSaver ActiveChanged on the session bus) or
// while logind prepares the machine for sleep (on the system bus); a watcher given one bus hears
// that one alone. With neither bus the screens stay awake.
class DBusScreenWatcher final : public QObject, public ScreenWatcher {
  Q_OBJECT
 public:
  DBusScreenWatcher(std::optional<QDBusConnection> sessionBus, std::optional<QDBusConnection> systemBus,
                    QObject* parent = nullptr);
  // This machine's sleep alone (logind on its system bus), and its screen saver alone (the
  // session bus); the app hears each once (AppEnvironment).
  static std::unique_ptr<DBusScreenWatcher> forMachineSleep();
  static std::unique_ptr<DBusScreenWatcher> forScreenSaver();

  bool isAvailable() const override;
  void start(std::function<void()> didSleep, std::function<void()> didWake) override;
  void stop() override;

 private slots:
  void screenSaverChanged(bool active);
  void prepareForSleep(bool sleeping);

 private:
  void update();
  std::optional<QDBusConnection> session_;
  std::optional<QDBusConnection> system_;
  std::function<void()> didSleep_, didWake_;
  bool screenSaverActive_ = false, systemSleeping_ = false, asleep_ = false, started_ = false;
};

}  // namespace vesk
