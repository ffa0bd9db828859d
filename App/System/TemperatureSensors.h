#pragma once
#include <filesystem>
#include <vector>

#include "App/System/SystemSources.h"
#include "Platform/System/ThermalSensors.h"

namespace vesk {

// hwmon and power_supply temperatures. Processor and graphics inputs are the key sensors and
// are kept only when they read a plausible 1…130 °C at creation; storage and battery inputs
// are the device sensors. Sensors that appear later are not picked up; one that vanishes
// yields nothing from then on.
class TemperatureSensors final : public TemperatureSource {
 public:
  explicit TemperatureSensors(const std::filesystem::path& sysRoot = "/sys");

  bool hasKeySensors() const override { return !keySensors_.empty(); }
  bool isAvailable() const override;
  std::vector<SensorReading> readKeySensors(std::string_view prefix) override;
  std::vector<SensorReading> readDeviceSensors() override;

 private:
  static std::vector<SensorReading> read(const std::vector<ThermalSensor>& sensors,
                                         std::string_view prefix);
  std::vector<ThermalSensor> keySensors_;
  std::vector<ThermalSensor> deviceSensors_;
};

}  // namespace vesk
