#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A temperature input found in hwmon or power_supply. Names follow the conventions the
// temperature aggregation matches: "Tp …" processor, "Tg …" graphics, "NAND …" storage,
// "… battery" battery.
struct ThermalSensor {
  enum class Kind { processor, graphics, storage, battery };
  std::string name;
  Kind kind = Kind::processor;
  std::filesystem::path input;
  double divisor = 1000;  // hwmon reports millidegrees, power_supply tenths
  bool operator==(const ThermalSensor&) const = default;
};

namespace ThermalSensors {
// Every processor (coretemp, k10temp, zenpower, cpu_thermal…), graphics (amdgpu, radeon,
// nouveau, i915, xe), storage (nvme, drivetemp) hwmon input and every battery temperature,
// in a stable order. Chips of other kinds are left out.
std::vector<ThermalSensor> discover(const std::filesystem::path& sysRoot);
// Degrees Celsius; none when the input vanished or is malformed.
std::optional<double> readCelsius(const ThermalSensor& sensor);
}  // namespace ThermalSensors

}  // namespace vesk
