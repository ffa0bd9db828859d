#pragma once
#include <memory>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class SettingsSync;
class SyncedSettingsSource;
struct AppEnvironment;

// The settings kept equal on the user's machines through a sync folder, over `synced`, the
// services that hold them. Built once by the app.
class SettingsSyncFeature {
 public:
  SettingsSyncFeature(const AppEnvironment& environment, std::unique_ptr<SyncedSettingsSource> synced);
  ~SettingsSyncFeature();

  SettingsSync& sync() { return *sync_; }

  // The General tab's sync rows; the folder is chosen in the desktop's folder dialog.
  SettingsRows rows();

 private:
  const AppEnvironment& environment_;
  std::unique_ptr<SyncedSettingsSource> synced_;
  std::unique_ptr<SettingsSync> sync_;
};

}  // namespace vesk
