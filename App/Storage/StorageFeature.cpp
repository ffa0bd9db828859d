/*
 * Creates the disk-growth switches over the environment's defaults and has SettingsTabs turn them
 * into settings rows.
 */
#include "App/Storage/StorageFeature.h"

#include "App/AppEnvironment.h"
#include "App/Settings/DiskGrowthSettings.h"
#include "App/Settings/SettingsTabs.h"

namespace vesk {

StorageFeature::StorageFeature(const AppEnvironment& environment)
    : diskGrowth_(std::make_unique<DiskGrowthSettings>(environment.defaults)) {}

// Defined here because the header only declares DiskGrowthSettings, and unique_ptr needs the full
// type to delete it.
StorageFeature::~StorageFeature() = default;

SettingsRows StorageFeature::diskGrowthAlertRows() { return SettingsTabs::diskGrowthAlerts(*diskGrowth_); }

}  // namespace vesk
