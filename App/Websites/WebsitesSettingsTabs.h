#pragma once
#include "App/Settings/SettingsPage.h"

namespace vesk {

class AlertNotifier;
class WebsiteMonitor;

// The websites' part of the settings window: the Websites tab and the Notifications tab's
// switch for alerts on this computer.
namespace WebsitesSettingsTabs {

// The sites of the account over `monitor`, which outlives the window.
SettingsPage websites(WebsiteMonitor& monitor);
SettingsRows websiteAlerts(AlertNotifier& alerts);

}  // namespace WebsitesSettingsTabs
}  // namespace vesk
