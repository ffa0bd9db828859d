#pragma once
#include "App/Settings/SettingsPage.h"

namespace vesk {

class DiskGrowthSettings;

// The disk growth history's part of the settings window.
namespace DiskHistorySettingsTabs {

// The Notifications tab's switch for alerts about disk space that goes fast; it redraws
// whenever a switch changes.
SettingsRows diskGrowthAlerts(DiskGrowthSettings& disk);

}  // namespace DiskHistorySettingsTabs
}  // namespace vesk
