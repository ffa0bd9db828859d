/*
 * Builds the objects behind website monitoring and passes them to the settings tabs. The cloud and
 * the notifier are made first because the monitor is built from both, and the order of the members
 * destroys the monitor before them. Snapshot saving, the widget reload and the locale reach the
 * monitor as callbacks.
 */
#include "App/Websites/WebsitesFeature.h"

#include "App/AppEnvironment.h"
#include "App/Websites/AccountWebsiteCloud.h"
#include "App/Websites/AlertNotifier.h"
#include "App/Websites/WebsiteMonitor.h"
#include "App/Websites/WebsitesSettingsTabs.h"
#include "Core/Text/AppLocale.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"
#include "Platform/WidgetReload.h"
#include "PlatformUI/Notifier.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

WebsitesFeature::WebsitesFeature(const AppEnvironment& environment, CloudAccount& account)
    : cloud_(std::make_unique<AccountWebsiteCloud>(account, environment.scheduler.clock())),
      alerts_(std::make_unique<AlertNotifier>(environment.defaults, *environment.notifier)) {
  monitor_ = std::make_unique<WebsiteMonitor>(WebsiteMonitor::Dependencies{
      *cloud_, *alerts_, environment.defaults, environment.scheduler, [] { return AppLocale::current(); },
      [](const WebsitesSnapshot& snapshot) { WebsitesSnapshotStore::save(snapshot); },
      [reload = environment.reloadWidgets] { reload(WidgetReload::kWebsitesWidget); }});
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
WebsitesFeature::~WebsitesFeature() = default;

SettingsPage WebsitesFeature::settingsPage() { return WebsitesSettingsTabs::websites(*monitor_); }

SettingsRows WebsitesFeature::alertRows() { return WebsitesSettingsTabs::websiteAlerts(*alerts_); }

}  // namespace vesk
