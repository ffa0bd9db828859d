/*
 * Describes the websites' settings as callbacks that the settings window runs when it needs the
 * widgets. They hold the monitor and the notifier by reference, so both must outlive them.
 */
#include "App/Websites/WebsitesSettingsTabs.h"

#include <QVBoxLayout>

#include "App/Settings/SettingsForm.h"
#include "App/Websites/AlertNotifier.h"
#include "App/Websites/WebsitesSettings.h"
#include "Core/Text/AppLocale.h"
#include "PlatformUI/LocalizedText.h"

namespace vesk::WebsitesSettingsTabs {

namespace {
}  // namespace

SettingsPage websites(WebsiteMonitor& monitor) {
  return {"Websites", QStringLiteral("globe"),
          [&monitor] { return new WebsitesSettings(monitor, [] { return AppLocale::current(); }); }, {}};
}

SettingsRows websiteAlerts(AlertNotifier& alerts) {
  return [&alerts](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Show website alerts as notifications"), [&alerts] { return alerts.desktopEnabled(); },
                   [&alerts](bool on) { alerts.setDesktopEnabled(on); });
    // Keeps the switch right when the setting changes elsewhere. The unique connection means that
    // building the rows again for the same form does not add a second refresh.
    QObject::connect(&alerts, &AlertNotifier::desktopEnabledChanged, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::WebsitesSettingsTabs
