/*
 * Turns raw machine readings into memory, heat and load levels, then into reasons to hold or slow
 * a measurement. `current` takes a reading and passes it through `from`; the two reason lists are
 * derived from the stored fields on each call.
 */
#include "Core/Storage/StorageMeasurementConditions.h"

#include <cmath>

namespace vesk {
namespace {

constexpr double kElevatedLoad = 0.75;
constexpr double kHighLoad = 1.5;

}  // namespace

StorageMeasurementConditions StorageMeasurementConditions::from(const MachineConditions& raw) {
  StorageMeasurementConditions conditions;
  switch (raw.memoryLevel) {
    case 1: conditions.memory = Memory::normal; break;
    case 2: conditions.memory = Memory::warning; break;
    case 4: conditions.memory = Memory::critical; break;
    default: conditions.memory = Memory::unknown; break;
  }
  switch (raw.thermalState) {
    case 0: conditions.thermal = Thermal::nominal; break;
    case 1: conditions.thermal = Thermal::fair; break;
    case 2: conditions.thermal = Thermal::serious; break;
    case 3: conditions.thermal = Thermal::critical; break;
    default: conditions.thermal = Thermal::unknown; break;
  }
  // Dividing by the processors makes the thresholds independent of machine size: a load of 6 on 8
  // processors gives 0.75, the start of elevated. Otherwise the value stays empty, which
  // `holdReasons` reports as unknown load.
  if (raw.activeProcessors > 0 && raw.loadValues == 1 && std::isfinite(raw.oneMinuteLoad) && raw.oneMinuteLoad >= 0)
    conditions.loadPerCore = raw.oneMinuteLoad / static_cast<double>(raw.activeProcessors);
  conditions.lowPower = raw.lowPower;
  return conditions;
}

StorageMeasurementConditions StorageMeasurementConditions::current(bool powerSaver) {
  StorageMeasurementConditions conditions = from(MachineConditions::read());
  // `powerSaver` can turn low power on but cannot clear what the reading found.
  conditions.lowPower = conditions.lowPower || powerSaver;
  return conditions;
}

StorageMeasurementReasons StorageMeasurementConditions::holdReasons() const {
  StorageMeasurementReasons reasons;
  if (memory == Memory::critical) reasons.push_back(StorageMeasurementReason::memoryCritical);
  if (memory == Memory::unknown) reasons.push_back(StorageMeasurementReason::memoryUnknown);
  if (thermal == Thermal::serious || thermal == Thermal::critical) reasons.push_back(StorageMeasurementReason::thermalHigh);
  if (thermal == Thermal::unknown) reasons.push_back(StorageMeasurementReason::thermalUnknown);
  // Checked again here because the fields are public and may not come from `from`. NaN would fail
  // the `>=` below and pass as an acceptable load.
  if (!loadPerCore || !std::isfinite(*loadPerCore) || *loadPerCore < 0)
    reasons.push_back(StorageMeasurementReason::loadUnknown);
  else if (*loadPerCore >= kHighLoad)
    reasons.push_back(StorageMeasurementReason::loadHigh);
  return reasons;
}

StorageMeasurementReasons StorageMeasurementConditions::slowReasons() const {
  StorageMeasurementReasons reasons;
  if (memory == Memory::warning) reasons.push_back(StorageMeasurementReason::memoryWarning);
  if (thermal == Thermal::fair) reasons.push_back(StorageMeasurementReason::thermalFair);
  // The upper bound keeps the two lists apart: 12 on 8 processors is 1.5, which holds and is not
  // also listed as elevated.
  if (loadPerCore && std::isfinite(*loadPerCore) && *loadPerCore >= kElevatedLoad && *loadPerCore < kHighLoad)
    reasons.push_back(StorageMeasurementReason::loadElevated);
  if (lowPower) reasons.push_back(StorageMeasurementReason::lowPower);
  return reasons;
}

}  // namespace vesk
