#include "App/System/LinuxMonitorServices.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusMessage>

#include "Core/System/HardwareInfoReader.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

QueuedSampler::QueuedSampler(std::unique_ptr<SystemSampler> sampler) : sampler_(std::move(sampler)) {}

void QueuedSampler::sample(SampleRequest request, std::function<void(SystemReading)> done) {
  queue_.async([sampler = sampler_, request, done = std::move(done)](std::stop_token) mutable {
    SystemReading reading = sampler->sample(request);
    MainThread::post([done = std::move(done), reading = std::move(reading)] { done(reading); });
  });
}

void DBusScreenWatcher::start(std::function<void()> didSleep, std::function<void()> didWake) {
  if (started_) return;
  started_ = true;
  didSleep_ = std::move(didSleep);
  didWake_ = std::move(didWake);
  QDBusConnection session = QDBusConnection::sessionBus();
  if (session.isConnected()) {
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
      session.connect(QString(), QString(), name, "ActiveChanged", this, SLOT(screenSaverChanged(bool)));
  }
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected())
    system.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                   "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

void DBusScreenWatcher::stop() {
  if (!started_) return;
  started_ = false;
  QDBusConnection::sessionBus().disconnect(QString(), QString(), "org.freedesktop.ScreenSaver",
                                           "ActiveChanged", this, SLOT(screenSaverChanged(bool)));
  QDBusConnection::sessionBus().disconnect(QString(), QString(), "org.gnome.ScreenSaver", "ActiveChanged",
                                           this, SLOT(screenSaverChanged(bool)));
  QDBusConnection::systemBus().disconnect("org.freedesktop.login1", "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                          SLOT(prepareForSleep(bool)));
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
  if (!started_ || asleep == asleep_) return;
  asleep_ = asleep;
  if (asleep && didSleep_) didSleep_();
  if (!asleep && didWake_) didWake_();
}

bool NetworkManagerLinkWatcher::isUsable(unsigned state) { return state == 0 || state >= 60; }

void NetworkManagerLinkWatcher::start(std::function<void(bool)> changed) {
  if (started_) return;
  started_ = true;
  changed_ = std::move(changed);
  QDBusConnection system = QDBusConnection::systemBus();
  if (!system.isConnected()) return;
  const QString service = "org.freedesktop.NetworkManager", path = "/org/freedesktop/NetworkManager";
  system.connect(service, path, service, "StateChanged", this, SLOT(stateChanged(unsigned)));
  // The current state, asked without blocking the main thread.
  QDBusMessage ask = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
  ask << service << QString("State");
  auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(ask, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QDBusVariant> reply = *call;
    call->deleteLater();
    if (started_ && reply.isValid()) stateChanged(reply.value().variant().toUInt());
  });
}

void NetworkManagerLinkWatcher::stop() {
  if (!started_) return;
  started_ = false;
  const QString service = "org.freedesktop.NetworkManager";
  QDBusConnection::systemBus().disconnect(service, "/org/freedesktop/NetworkManager", service,
                                          "StateChanged", this, SLOT(stateChanged(unsigned)));
}

void NetworkManagerLinkWatcher::stateChanged(unsigned state) {
  if (started_ && changed_) changed_(isUsable(state));
}

void PoolHardwareLoader::load(std::function<void(HardwareInfo)> done) {
  work_.run(nullptr, [](std::stop_token) { return HardwareInfoReader::read(); },
            [done = std::move(done)](HardwareInfo info) { done(std::move(info)); });
}

}  // namespace vesk
