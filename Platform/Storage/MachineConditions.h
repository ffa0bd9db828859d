#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// One raw reading of what a background measurement yields to. A source that does not exist
// on this machine reads as its calm value; one that exists but cannot be read reads as
// unknown (memoryLevel 0, thermalState -1).
struct MachineConditions {
  // 1 normal, 2 warning, 4 critical from /proc/pressure/memory; 0 when PSI exists but cannot be read.
  int memoryLevel = 1;
  // 0 nominal, 1 fair, 2 serious, 3 critical from the thermal zones' trip points; -1 unknown.
  int thermalState = 0;
  int loadValues = 0;        // values getloadavg returned (asked for one)
  double oneMinuteLoad = 0;  // the one-minute load average
  long activeProcessors = 0; // online processors
  bool lowPower = false;     // the ACPI platform profile is "low-power"

  // Reads this machine; the /proc and /sys roots are parameters so tests run on fixtures.
  static MachineConditions read(const std::filesystem::path& procRoot = "/proc",
                                const std::filesystem::path& sysRoot = "/sys");
  // The thermal state of the zones under <sysRoot>/class/thermal.
  static int readThermalState(const std::filesystem::path& sysRoot);
  // The memory level of /proc/pressure/memory under `procRoot`.
  static int readMemoryLevel(const std::filesystem::path& procRoot);
};

}  // namespace vesk
