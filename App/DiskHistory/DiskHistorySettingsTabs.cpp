#include "App/DiskHistory/DiskHistorySettingsTabs.h"

#include <QVBoxLayout>

#include "App/DiskHistory/DiskGrowthSettings.h"
#include "App/Settings/SettingsForm.h"
#include "Platform/StringTable.h"

namespace vesk::DiskHistorySettingsTabs {

namespace {
QString text(const char* english) { return QString::fromStdString(localized(english)); }
}  // namespace

SettingsRows diskGrowthAlerts(DiskGrowthSettings& disk) {
  return [&disk](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Notify about rapid disk space loss"), [&disk] { return disk.alertsEnabled(); },
                   [&disk](bool on) { disk.setAlertsEnabled(on); }, [&disk] { return disk.isEnabled(); });
    form.addNote(section, text("Recording is paused. Saved history is kept."), [&disk] { return !disk.isEnabled(); });
    form.addNote(section, text("Disk growth history and its recording switch are in Disk → Cleanup → Disk growth."));
    QObject::connect(&disk, &DiskGrowthSettings::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::DiskHistorySettingsTabs
