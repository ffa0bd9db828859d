#include "App/Websites/WebsitesSettingsTabs.h"

#include <QVBoxLayout>

#include "App/Settings/SettingsForm.h"
#include "App/Websites/AlertNotifier.h"
#include "App/Websites/WebsitesSettings.h"
#include "Core/Text/AppLocale.h"
#include "Platform/StringTable.h"

namespace vesk::WebsitesSettingsTabs {

namespace {
QString text(const char* english) { return QString::fromStdString(localized(english)); }
}  // namespace

SettingsPage websites(WebsiteMonitor& monitor) {
  return {"Websites", QStringLiteral("globe"),
          [&monitor] { return new WebsitesSettings(monitor, [] { return AppLocale::current(); }); }, {}};
}

SettingsRows websiteAlerts(AlertNotifier& alerts) {
  return [&alerts](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Show website alerts as notifications"), [&alerts] { return alerts.desktopEnabled(); },
                   [&alerts](bool on) { alerts.setDesktopEnabled(on); });
    QObject::connect(&alerts, &AlertNotifier::desktopEnabledChanged, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::WebsitesSettingsTabs
