#pragma once
#include <optional>

#include "Core/Storage/StorageMeasurementReason.h"
#include "Platform/Storage/MachineConditions.h"

namespace vesk {

// One reading of the machine's condition, sorted into reasons to hold and to slow down. A
// reading that could not be taken is never good news: unknown memory, heat or load holds.
struct StorageMeasurementConditions {
  enum class Memory { normal, warning, critical, unknown };
  enum class Thermal { nominal, fair, serious, critical, unknown };

  Memory memory = Memory::normal;
  Thermal thermal = Thermal::nominal;
  std::optional<double> loadPerCore;  // one-minute load ÷ active processors; none when unknown
  bool lowPower = false;

  // The model of a raw reading: memory level 1 normal, 2 warning, 4 critical, anything else
  // unknown; thermal 0–3, anything else unknown; load only from exactly one finite,
  // non-negative value and at least one processor.
  static StorageMeasurementConditions from(const MachineConditions& raw);
  // One reading of this machine now, with `powerSaver` from the desktop's power profile.
  static StorageMeasurementConditions current(bool powerSaver = false);

  // Memory, then heat, then load; at most one each. Empty: a slice may run.
  StorageMeasurementReasons holdReasons() const;
  // Memory, heat, load, power; consulted only when nothing holds. Empty: the normal pace.
  StorageMeasurementReasons slowReasons() const;

  bool operator==(const StorageMeasurementConditions&) const = default;
};

}  // namespace vesk
