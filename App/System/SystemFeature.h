#pragma once
#include <memory>

#include "App/Settings/SettingsPage.h"
#include "App/System/Detail/DiskDetail.h"

namespace vesk {

class AgentLauncher;
class ConnectionWatchdog;
class NetworkProbe;
class SystemMonitor;
class SystemMonitorDetailSource;
class SystemMonitorLink;
class SystemStatusItems;
struct AppEnvironment;

// The system monitor: sampling of this machine, the connection watchdog, one tray item per
// metric with its detail popover. Built once by the app.
class SystemFeature {
 public:
  explicit SystemFeature(const AppEnvironment& environment);
  ~SystemFeature();

  SystemMonitor& monitor() { return *monitor_; }
  ConnectionWatchdog& watchdog() { return *watchdog_; }

  // The metric items in the tray; their details hand processes over to the agents' launcher, and
  // the disk detail opens the windows of `disk`.
  void showTrayItems(std::shared_ptr<AgentLauncher> launcher, DiskDetail::Actions disk);
  // Removes the tray items.
  void invalidate();

  // The tab of the tray's metrics, and the Notifications tab's connection alerts.
  SettingsPage menuBarPage();
  SettingsRows connectionAlertRows();

 private:
  const AppEnvironment& environment_;
  std::unique_ptr<SystemMonitor> monitor_;
  std::unique_ptr<SystemMonitorLink> link_;
  std::shared_ptr<NetworkProbe> probe_;
  std::unique_ptr<ConnectionWatchdog> watchdog_;
  std::unique_ptr<SystemMonitorDetailSource> detailSource_;
  std::unique_ptr<SystemStatusItems> trayItems_;
};

}  // namespace vesk
