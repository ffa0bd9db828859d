#pragma once
#include <optional>

#include "Platform/Storage/MachineConditions.h"

namespace vesk {

// Whether the machine is too busy for folder measurements of the disk growth history. A reading
// that could not be taken counts as busy.
struct DiskHistoryConditions {
  static constexpr double kProcessorBusy = 0.35;  // share of all processor time in use
  static constexpr double kLoadBusy = 0.75;       // one-minute load per processor

  bool lowPower = false;     // power-saver profile or the low-power platform profile
  bool thermalBusy = false;  // a thermal zone has reached a trip point, or cannot be read
  bool memoryBusy = false;   // memory pressure above normal, or unreadable
  bool cpuBusy = false;      // processor or load busy, or the load unreadable

  // The rule on one raw reading: `powerSaver` from the desktop's power profile, `processorUse`
  // (user + system share) from the system monitor's latest reading when there is one.
  static DiskHistoryConditions from(const MachineConditions& raw, bool powerSaver,
                                    std::optional<double> processorUse = std::nullopt);
  // This machine now.
  static DiskHistoryConditions current(bool powerSaver);
  // min(1, use) ≥ 35 %; no use known is not busy.
  static bool processorBusy(std::optional<double> processorUse);

  bool anyBusy() const { return lowPower || thermalBusy || memoryBusy || cpuBusy; }
  bool operator==(const DiskHistoryConditions&) const = default;
};

}  // namespace vesk
