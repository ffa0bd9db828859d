/*
 * Merges two D-Bus sources, screen saver activity and logind's sleep announcement, into one asleep
 * state and reports when it flips. Each slot stores its own flag and calls update, which compares
 * the combined state with the last one reported and picks the callback. start subscribes on the
 * connected buses, and stop unsubscribes and clears the flags so that a later start begins awake.
 */
#include "PlatformUI/DBusScreenWatcher.h"

#include <memory>

namespace vesk {
namespace {

const char* const kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

}  // namespace

DBusScreenWatcher::DBusScreenWatcher(std::optional<QDBusConnection> sessionBus,
                                     std::optional<QDBusConnection> systemBus, QObject* parent)
    : QObject(parent), session_(std::move(sessionBus)), system_(std::move(systemBus)) {}

std::unique_ptr<DBusScreenWatcher> DBusScreenWatcher::forMachineSleep() {
  return std::make_unique<DBusScreenWatcher>(std::nullopt, QDBusConnection::systemBus());
}

std::unique_ptr<DBusScreenWatcher> DBusScreenWatcher::forScreenSaver() {
  return std::make_unique<DBusScreenWatcher>(QDBusConnection::sessionBus(), std::nullopt);
}

bool DBusScreenWatcher::isAvailable() const {
  return (session_ && session_->isConnected()) || (system_ && system_->isConnected());
}

void DBusScreenWatcher::start(std::function<void()> didSleep, std::function<void()> didWake) {
  // A second start is ignored together with its callbacks; stop has to come first to replace them.
  if (started_) return;
  started_ = true;
  didSleep_ = std::move(didSleep);
  didWake_ = std::move(didWake);
  if (session_ && session_->isConnected()) {
    // The empty service and path match any sender and object, so the interface name alone selects
    // the signal.
    for (const char* name : kScreenSavers)
      session_->connect(QString(), QString(), name, "ActiveChanged", this, SLOT(screenSaverChanged(bool)));
  }
  if (system_ && system_->isConnected())
    system_->connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                     "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

void DBusScreenWatcher::stop() {
  if (!started_) return;
  started_ = false;
  if (session_) {
    for (const char* name : kScreenSavers)
      session_->disconnect(QString(), QString(), name, "ActiveChanged", this, SLOT(screenSaverChanged(bool)));
  }
  if (system_)
    system_->disconnect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                        "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
  // Reset without calling didWake_, even when stop comes while asleep.
  screenSaverActive_ = systemSleeping_ = asleep_ = false;
}

void DBusScreenWatcher::screenSaverChanged(bool active) {
  screenSaverActive_ = active;
  update();
}

void DBusScreenWatcher::prepareForSleep(bool sleeping) {
  systemSleeping_ = sleeping;
  update();
}

void DBusScreenWatcher::update() {
  bool asleep = screenSaverActive_ || systemSleeping_;
  // Only a flip of the combined state goes on. If the screen saver starts, the machine then sleeps
  // and wakes, and the saver ends last, didSleep_ runs once at the start and didWake_ once at the
  // end.
  if (!started_ || asleep == asleep_) return;
  asleep_ = asleep;
  if (asleep && didSleep_) didSleep_();
  if (!asleep && didWake_) didWake_();
}

}  // namespace vesk
