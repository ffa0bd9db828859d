/*
 * Finds temperature inputs under /sys and turns their raw numbers into degrees. discover() walks
 * the hwmon chips and then the power supplies, and records for each input a name, a kind, a path
 * and a divisor. readCelsius() needs only that record and reads the file anew on each call, so
 * discovery need not be repeated for every measurement.
 */
#include "Platform/System/ThermalSensors.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/System/KernelFiles.h"

namespace vesk {

namespace {

using Kind = ThermalSensor::Kind;

// The chip name must match a list entry exactly; a name on no list gives none, and addHwmon() then
// skips the chip.
std::optional<Kind> chipKind(std::string_view chip) {
  constexpr std::array<std::string_view, 7> processors{
      "coretemp", "k10temp", "zenpower", "cpu_thermal", "cpu-thermal", "x86_pkg_temp", "k8temp"};
  constexpr std::array<std::string_view, 5> graphics{"amdgpu", "radeon", "nouveau", "i915", "xe"};
  constexpr std::array<std::string_view, 2> storage{"nvme", "drivetemp"};
  auto in = [&](const auto& names) {
    return std::find(names.begin(), names.end(), chip) != names.end();
  };
  if (in(processors)) return Kind::processor;
  if (in(graphics)) return Kind::graphics;
  if (in(storage)) return Kind::storage;
  return std::nullopt;
}

std::string prefix(Kind kind) {
  switch (kind) {
    case Kind::processor: return "Tp";
    case Kind::graphics: return "Tg";
    case Kind::storage: return "NAND";
    // Batteries take their name from the power supply in discover(), so no prefix is needed.
    case Kind::battery: return "";
  }
  return "";
}

// temp3_input -> 3; none for other files.
std::optional<uint64_t> inputNumber(std::string_view file) {
  if (!file.starts_with("temp") || !file.ends_with("_input")) return std::nullopt;
  // Drops the 4 characters of "temp" and the 6 of "_input": "temp3_input" has 11, which leaves the
  // one digit. The two parts cannot overlap, so the length never goes below zero.
  return KernelFiles::parseUnsigned(file.substr(4, file.size() - 4 - 6));
}

void addHwmon(const std::filesystem::path& dir, std::vector<ThermalSensor>& sensors) {
  auto chip = KernelFiles::readLine(dir / "name");
  if (!chip) return;
  auto kind = chipKind(*chip);
  if (!kind) return;
  std::vector<std::pair<uint64_t, std::string>> inputs;
  for (const std::string& file : KernelFiles::list(dir))
    if (auto number = inputNumber(file)) inputs.emplace_back(*number, file);
  // Sorting by number puts temp2 before temp10, which sorting by file name would not.
  std::sort(inputs.begin(), inputs.end());
  for (const auto& [number, file] : inputs) {
    // An input without a label file is named after its number, so the third input of coretemp
    // becomes "Tp coretemp temp3".
    std::string label = KernelFiles::readLine(dir / ("temp" + std::to_string(number) + "_label"))
                            .value_or("temp" + std::to_string(number));
    sensors.push_back({prefix(*kind) + " " + *chip + " " + label, *kind, dir / file, 1000});
  }
}

}  // namespace

std::vector<ThermalSensor> ThermalSensors::discover(const std::filesystem::path& sysRoot) {
  std::vector<ThermalSensor> sensors;
  const auto hwmon = sysRoot / "class" / "hwmon";
  for (const std::string& name : KernelFiles::list(hwmon)) addHwmon(hwmon / name, sensors);

  const auto supplies = sysRoot / "class" / "power_supply";
  for (const std::string& name : KernelFiles::list(supplies)) {
    // A supply whose type cannot be read compares unequal too and is skipped.
    if (KernelFiles::readLine(supplies / name / "type") != "Battery") continue;
    auto input = supplies / name / "temp";
    // A trial read: a battery that gives no valid temperature now is not listed.
    if (!KernelFiles::readSigned(input)) continue;
    sensors.push_back({name + " battery", Kind::battery, input, 10});
  }
  return sensors;
}

std::optional<double> ThermalSensors::readCelsius(const ThermalSensor& sensor) {
  auto value = KernelFiles::readSigned(sensor.input);
  if (!value) return std::nullopt;
  // A hwmon value of 45500 divided by 1000 gives 45.5 degrees; a battery value of 312 divided by
  // 10 gives 31.2.
  return static_cast<double>(*value) / sensor.divisor;
}

}  // namespace vesk
