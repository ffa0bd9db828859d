/*
 * Maps each measurement reason to its own localized text, keeping an unknown reading distinct from
 * a bad one.
 */
#include "Core/Storage/StorageMeasurementReason.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string label(StorageMeasurementReason reason) {
  // There is no `default`, so compilers that check enum switches can warn when a new reason lacks
  // a text. Such a reason would otherwise fall through to the empty string below and show as a
  // blank label.
  switch (reason) {
    case StorageMeasurementReason::memoryWarning: return localized("Increased memory pressure");
    case StorageMeasurementReason::memoryCritical: return localized("Critical memory pressure");
    case StorageMeasurementReason::memoryUnknown: return localized("Memory pressure could not be determined");
    case StorageMeasurementReason::loadElevated: return localized("Elevated system load");
    case StorageMeasurementReason::loadHigh: return localized("Very high system load");
    case StorageMeasurementReason::loadUnknown: return localized("System load could not be determined");
    case StorageMeasurementReason::thermalFair: return localized("This computer is warming up");
    case StorageMeasurementReason::thermalHigh: return localized("This computer is under significant thermal pressure");
    case StorageMeasurementReason::thermalUnknown: return localized("Thermal state could not be determined");
    case StorageMeasurementReason::lowPower: return localized("Power saving is on");
  }
  return {};
}

}  // namespace vesk
