#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QDBusPendingCallWatcher;

namespace vesk {

// The power profile power-profiles-daemon has active (ActiveProfile of net.hadess.PowerProfiles
// and of its newer name org.freedesktop.UPower.PowerProfiles), kept current from its
// PropertiesChanged signals. Without the daemon or a system bus the profile stays unknown and
// the machine does not count as saving power. Main thread only.
class PowerProfileWatcher final : public QObject {
  Q_OBJECT
 public:
  explicit PowerProfileWatcher(QDBusConnection bus, QObject* parent = nullptr);
  static std::unique_ptr<PowerProfileWatcher> forThisMachine();

  // Asks for the current profile and listens for changes; once.
  void start();
  bool isAvailable() const { return bus_.isConnected(); }
  bool isPowerSaver() const { return profile_ == QLatin1String("power-saver"); }
  const QString& profile() const { return profile_; }

 signals:
  void profileChanged();

 private slots:
  void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void setProfile(const QString& profile);
  QDBusConnection bus_;
  QString profile_;
  bool started_ = false;
};

}  // namespace vesk
