#pragma once
#include <string>
#include <vector>

namespace vesk {

// Why a detailed measurement is held (no slice runs) or slowed (slices run at the slow pace).
enum class StorageMeasurementReason {
  memoryWarning,   // slow
  memoryCritical,  // hold
  memoryUnknown,   // hold
  loadElevated,    // slow
  loadHigh,        // hold
  loadUnknown,     // hold
  thermalFair,     // slow
  thermalHigh,     // hold
  thermalUnknown,  // hold
  lowPower,        // slow
};

using StorageMeasurementReasons = std::vector<StorageMeasurementReason>;

std::string label(StorageMeasurementReason reason);

}  // namespace vesk
