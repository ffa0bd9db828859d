#pragma once
#include <memory>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class AgentUpkeep;
class AlertNotifier;
class ConnectionWatchdog;
class LiveSyncedSettings;
class SettingsSync;
class SystemMonitor;
struct AppEnvironment;

// The settings kept equal on the user's machines through a sync folder, over the services that
// hold them. Built once by the app.
class SettingsSyncFeature {
 public:
  SettingsSyncFeature(const AppEnvironment& environment, SystemMonitor& monitor, ConnectionWatchdog& watchdog,
                      AlertNotifier& alerts, AgentUpkeep& agents);
  ~SettingsSyncFeature();

  SettingsSync& sync() { return *sync_; }

  // The General tab's sync rows; the folder is chosen in the desktop's folder dialog.
  SettingsRows rows();

 private:
  const AppEnvironment& environment_;
  std::unique_ptr<LiveSyncedSettings> synced_;
  std::unique_ptr<SettingsSync> sync_;
};

}  // namespace vesk
