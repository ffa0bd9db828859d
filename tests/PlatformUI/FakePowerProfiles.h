/*
 * Publishes a power profile as a D-Bus property on a test bus and announces changes to it. Clients
 * can read the property at any time or listen for the signal sent by change(). The name is held
 * for the object's lifetime, so destroying it acts out the daemon leaving the bus.
 */
#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vesk::test {

// power-profiles-daemon under its older name, with the property it publishes.
class FakePowerProfiles : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
  Q_PROPERTY(QString ActiveProfile READ activeProfile)
 public:
  explicit FakePowerProfiles(QDBusConnection bus, QString profile) : bus_(std::move(bus)), profile_(std::move(profile)) {
    bus_.registerObject("/net/hadess/PowerProfiles", this, QDBusConnection::ExportAllProperties);
    registered = bus_.registerService("net.hadess.PowerProfiles");
  }
  // Copies of a QDBusConnection share one connection, which may outlive this object, so the name
  // and path are given up explicitly.
  ~FakePowerProfiles() override {
    bus_.unregisterService("net.hadess.PowerProfiles");
    bus_.unregisterObject("/net/hadess/PowerProfiles");
  }
  QString activeProfile() const { return profile_; }
  void change(const QString& profile) {
    // Stored before the signal goes out, so a client that reads the property in response gets the
    // new value.
    profile_ = profile;
    auto signal = QDBusMessage::createSignal("/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties",
                                             "PropertiesChanged");
    // The signal carries the interface, the changed values and the names of invalidated
    // properties; none are invalidated, since the new value is sent along.
    signal << QStringLiteral("net.hadess.PowerProfiles") << QVariantMap{{"ActiveProfile", profile}} << QStringList{};
    bus_.send(signal);
  }
  bool registered = false;

 private:
  QDBusConnection bus_;
  QString profile_;
};

}  // namespace vesk::test
