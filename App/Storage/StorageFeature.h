#pragma once
#include <memory>

#include "App/Settings/SettingsPage.h"

namespace vesk {

class DiskGrowthSettings;
struct AppEnvironment;

// The disk: for now the stored switches of the disk-growth history, which the Notifications tab
// shows. Built once by the app.
class StorageFeature {
 public:
  explicit StorageFeature(const AppEnvironment& environment);
  ~StorageFeature();

  // The Notifications tab's switch for alerts about disk space that goes fast.
  SettingsRows diskGrowthAlertRows();
  // The switches of the disk-growth history, which its monitor follows.
  DiskGrowthSettings& diskGrowth() { return *diskGrowth_; }

 private:
  std::unique_ptr<DiskGrowthSettings> diskGrowth_;
};

}  // namespace vesk
