/*
 * Reduces one raw machine reading to four busy flags, counting an unreadable load as busy.
 */
#include "Core/DiskHistory/DiskHistoryConditions.h"

#include <algorithm>
#include <cmath>

namespace vesk {

bool DiskHistoryConditions::processorBusy(std::optional<double> processorUse) {
  // With 1.0 as first argument, std::min returns 1.0 for a NaN, which therefore counts as busy.
  return processorUse && std::min(1.0, *processorUse) >= kProcessorBusy;
}

DiskHistoryConditions DiskHistoryConditions::from(const MachineConditions& raw, bool powerSaver,
                                                  std::optional<double> processorUse) {
  DiskHistoryConditions conditions;
  conditions.lowPower = powerSaver || raw.lowPower;
  conditions.thermalBusy = raw.thermalState != 0;
  conditions.memoryBusy = raw.memoryLevel != 1;
  const bool loadRead = raw.loadValues == 1 && std::isfinite(raw.oneMinuteLoad);
  // At least one processor is assumed, so the division below never meets zero.
  const double processors = raw.activeProcessors < 2 ? 1.0 : static_cast<double>(raw.activeProcessors);
  // A load of 6 on 8 processors gives 0.75, which is already busy.
  conditions.cpuBusy = processorBusy(processorUse) || !loadRead || raw.oneMinuteLoad / processors >= kLoadBusy;
  return conditions;
}

DiskHistoryConditions DiskHistoryConditions::current(bool powerSaver) { return from(MachineConditions::read(), powerSaver); }

}  // namespace vesk
