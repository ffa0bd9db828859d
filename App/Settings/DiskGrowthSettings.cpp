/*
 * Seeds the alert switch from the store.
 */
#include "App/Settings/DiskGrowthSettings.h"

#include "Platform/Defaults.h"

namespace vesk {

DiskGrowthSettings::DiskGrowthSettings(Defaults& defaults, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      alertsEnabled_(defaults.boolValue(kAlertsKey).value_or(true), [this] { emit changed(); },
                     persistedTo<bool>(defaults, kAlertsKey)) {}

// Read afresh on each call, so a value written to the store elsewhere is seen at the next call.
bool DiskGrowthSettings::isEnabled() const { return defaults_.boolValue(kEnabledKey).value_or(true); }

}  // namespace vesk
