/*
 * Picks the localized line for a pause by its `kind` alone; the reasons it carries are not read
 * here.
 */
#include "Core/Storage/StorageMeasurementPause.h"

#include "Platform/StringTable.h"

namespace vesk {

std::string label(const StorageMeasurementPause& pause) {
  switch (pause.kind) {
    case StorageMeasurementPause::Kind::resources: return localized("Measurement is waiting for system resources:");
    case StorageMeasurementPause::Kind::asleep: return localized("Measurement is paused while this computer or its display is asleep.");
    case StorageMeasurementPause::Kind::hidden: return localized("Measurement is paused while this window is minimized.");
  }
  // Reached by a value outside the enumeration, which gives an empty line.
  return {};
}

}  // namespace vesk
