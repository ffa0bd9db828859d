#pragma once
#include <QObject>

#include "App/Settings/SyncedSettingsSource.h"

namespace vesk {

class AgentUpkeep;
class ConnectionWatchdog;
class AlertNotifier;
class SystemMonitor;

// The synced settings as the running services hold them: the menu-bar metrics of the system
// monitor, the website desktop-alert switch, the connection watchdog's two switches and
// session tracking. Applying sets only the services whose value differs; each stores and acts
// on its own setting (the watchdog restarts, the agent hooks are installed or removed).
class LiveSyncedSettings final : public QObject, public SyncedSettingsSource {
  Q_OBJECT
 public:
  LiveSyncedSettings(SystemMonitor& monitor, ConnectionWatchdog& watchdog, AlertNotifier& desktopAlerts,
                     AgentUpkeep& agents, QObject* parent = nullptr);

  SyncedSettings syncedSettings() const override;
  void applySyncedSettings(const SyncedSettings& settings) override;
  void observeSyncedSettings(QObject* receiver, std::function<void()> changed) override;

 private:
  SystemMonitor& monitor_;
  ConnectionWatchdog& watchdog_;
  AlertNotifier& desktopAlerts_;
  AgentUpkeep& agents_;
};

}  // namespace vesk
