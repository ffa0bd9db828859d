#include "App/Settings/SettingsSyncFeature.h"

#include <QFileDialog>

#include "App/AppEnvironment.h"
#include "App/Settings/LiveSyncedSettings.h"
#include "App/Settings/SettingsSync.h"
#include "App/Settings/SettingsTabs.h"

namespace vesk {

SettingsSyncFeature::SettingsSyncFeature(const AppEnvironment& environment, SystemMonitor& monitor,
                                         ConnectionWatchdog& watchdog, AlertNotifier& alerts, AgentUpkeep& agents)
    : environment_(environment),
      synced_(std::make_unique<LiveSyncedSettings>(monitor, watchdog, alerts, agents)),
      sync_(std::make_unique<SettingsSync>(SettingsSync::Dependencies{synced_.get(), &environment.defaults,
                                                                      &environment.scheduler, std::chrono::seconds(2)})) {}

SettingsSyncFeature::~SettingsSyncFeature() = default;

SettingsRows SettingsSyncFeature::rows() {
  return SettingsTabs::settingsSync(
      *sync_,
      [](QWidget* parent, const QString& current) { return QFileDialog::getExistingDirectory(parent, QString(), current); },
      [clock = environment_.clock] { return clock->now(); });
}

}  // namespace vesk
