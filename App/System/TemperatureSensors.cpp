/*
 * Sorts the sensors found under the root into two lists once, at construction, and answers later
 * requests by reading the listed sensors afresh through one shared helper.
 */
#include "App/System/TemperatureSensors.h"

namespace vesk {

TemperatureSensors::TemperatureSensors(const std::filesystem::path& sysRoot) {
  for (ThermalSensor& sensor : ThermalSensors::discover(sysRoot)) {
    bool isKey = sensor.kind == ThermalSensor::Kind::processor ||
                 sensor.kind == ThermalSensor::Kind::graphics;
    // Device sensors are kept without a trial reading, so one that fails now can still give a
    // value later.
    if (!isKey) {
      deviceSensors_.push_back(std::move(sensor));
      continue;
    }
    // A key sensor that fails or reads 0 °C here is left out for good, so it cannot make
    // hasKeySensors() or isAvailable() true.
    auto celsius = ThermalSensors::readCelsius(sensor);
    if (celsius && *celsius >= 1 && *celsius <= 130) keySensors_.push_back(std::move(sensor));
  }
}

bool TemperatureSensors::isAvailable() const {
  // Only processor key sensors feed the processor's temperature.
  for (const ThermalSensor& sensor : keySensors_)
    if (sensor.kind == ThermalSensor::Kind::processor) return true;
  return false;
}

std::vector<SensorReading> TemperatureSensors::read(const std::vector<ThermalSensor>& sensors,
                                                    std::string_view prefix) {
  std::vector<SensorReading> readings;
  for (const ThermalSensor& sensor : sensors) {
    if (!sensor.name.starts_with(prefix)) continue;
    if (auto celsius = ThermalSensors::readCelsius(sensor)) readings.push_back({sensor.name, *celsius});
  }
  return readings;
}

std::vector<SensorReading> TemperatureSensors::readKeySensors(std::string_view prefix) {
  return read(keySensors_, prefix);
}

// Every name starts with the empty prefix, so no device sensor is filtered out.
std::vector<SensorReading> TemperatureSensors::readDeviceSensors() { return read(deviceSensors_, ""); }

}  // namespace vesk
