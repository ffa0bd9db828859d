/*
 * Reads both switches once at construction, an absent value counting as on, and ties each to the
 * changed signal and to its own defaults key.
 */
#include "App/DiskHistory/DiskGrowthSettings.h"

#include "Platform/Defaults.h"

namespace vesk {

DiskGrowthSettings::DiskGrowthSettings(Defaults& defaults, QObject* parent)
    : QObject(parent),
      isEnabled_(defaults.boolValue(kEnabledKey).value_or(true), [this] { emit changed(); },
                 persistedTo<bool>(defaults, kEnabledKey)),
      alertsEnabled_(defaults.boolValue(kAlertsKey).value_or(true), [this] { emit changed(); },
                     persistedTo<bool>(defaults, kAlertsKey)) {}

}  // namespace vesk
