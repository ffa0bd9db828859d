/*
 * Supplies the disk growth alert rows of a settings form: a switch and two notes, bound directly
 * to the shared switches.
 */
#include "App/DiskHistory/DiskHistorySettingsTabs.h"

#include <QVBoxLayout>

#include "App/DiskHistory/DiskGrowthSettings.h"
#include "App/Settings/SettingsForm.h"
#include "PlatformUI/LocalizedText.h"

namespace vesk::DiskHistorySettingsTabs {

namespace {
}  // namespace

// The returned function and the callbacks it registers hold `disk` by reference, so it must
// outlive the form.
SettingsRows diskGrowthAlerts(DiskGrowthSettings& disk) {
  return [&disk](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Notify about rapid disk space loss"), [&disk] { return disk.alertsEnabled(); },
                   [&disk](bool on) { disk.setAlertsEnabled(on); }, [&disk] { return disk.isEnabled(); });
    form.addNote(section, localizedText("Recording is paused. Saved history is kept."), [&disk] { return !disk.isEnabled(); });
    form.addNote(section, localizedText("Disk growth history and its recording switch are in Disk → Cleanup → Disk growth."));
    // The unique connection keeps a second run over the same form from refreshing it twice per
    // change.
    QObject::connect(&disk, &DiskGrowthSettings::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::DiskHistorySettingsTabs
