#pragma once
#include <memory>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class AccountWebsiteCloud;
class AlertNotifier;
class CloudAccount;
class WebsiteMonitor;
struct AppEnvironment;

// Website monitoring on the cloud service: the sites, their states in the overview and the
// widget, and the alerts on this computer. Built once by the app.
class WebsitesFeature {
 public:
  WebsitesFeature(const AppEnvironment& environment, CloudAccount& account);
  ~WebsitesFeature();

  WebsiteMonitor& monitor() { return *monitor_; }
  AlertNotifier& alerts() { return *alerts_; }

  // The Websites tab, and the Notifications tab's switch for alerts on this computer.
  SettingsPage settingsPage();
  SettingsRows alertRows();

 private:
  std::unique_ptr<AccountWebsiteCloud> cloud_;
  std::unique_ptr<AlertNotifier> alerts_;
  std::unique_ptr<WebsiteMonitor> monitor_;
};

}  // namespace vesk
