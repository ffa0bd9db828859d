#pragma once
#include <string>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class ConnectionWatchdog;
class SystemMonitor;

// The system monitor's part of the settings window: the tab of the tray's metrics and the
// Notifications tab's connection alerts. Each redraws whenever a model it shows changes.
namespace SystemSettingsTabs {

// The metrics in the tray, their order and which show.
SettingsPage menuBar(SystemMonitor& monitor);
// Offline and poor-connection alerts; `latencyHost` is the host the latency is measured to.
SettingsRows connectionAlerts(ConnectionWatchdog& watchdog, std::string latencyHost);

}  // namespace SystemSettingsTabs
}  // namespace vesk
