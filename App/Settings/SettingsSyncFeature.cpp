/*
 * Owns the source of the synced settings and the sync engine built over it, and supplies the rows
 * that control that engine. The engine keeps a reference to the source, so the source is
 * constructed first and destroyed last.
 */
#include "App/Settings/SettingsSyncFeature.h"

#include <QFileDialog>

#include "App/AppEnvironment.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/SettingsTabs.h"
#include "App/Settings/SyncedSettingsSource.h"

namespace vesk {

SettingsSyncFeature::SettingsSyncFeature(const AppEnvironment& environment,
                                         std::unique_ptr<SyncedSettingsSource> synced)
    : environment_(environment),
      synced_(std::move(synced)),
      sync_(std::make_unique<SettingsSync>(SettingsSync::Dependencies{synced_.get(), &environment.defaults,
                                                                      &environment.scheduler, std::chrono::seconds(2)})) {}

// Defined where both owned types are complete, which unique_ptr needs to delete them.
SettingsSyncFeature::~SettingsSyncFeature() = default;

SettingsRows SettingsSyncFeature::rows() {
  return SettingsTabs::settingsSync(
      *sync_,
      [](QWidget* parent, const QString& current) { return QFileDialog::getExistingDirectory(parent, QString(), current); },
      [clock = environment_.clock] { return clock->now(); });
}

}  // namespace vesk
