/*
 * Supplies system and temperature readings from plain fields instead of the machine. Reads take
 * the fields as they stand, so a test moves a counter forward by assigning a new value between two
 * reads. The availability flags are independent of the values: a source marked unavailable still
 * returns what was set.
 */
#pragma once
#include "App/System/SystemSources.h"

namespace vesk::test {

// Sources whose values a test sets, counting how often each is read.
struct FakeSystemSources final : SystemSources {
  std::vector<CPUTicks> ticks;
  std::optional<GPUUtilization> gpu;
  std::optional<MemoryUsage> memoryValue;
  std::optional<VolumeCapacity> capacity;
  DeviceCounters disk, network;
  int tickReads = 0, capacityReads = 0, diskReads = 0, networkReads = 0;

  // The comma operator counts first and then returns the value; GPU and memory reads are not
  // counted.
  std::vector<CPUTicks> cpuTicks() override { return ++tickReads, ticks; }
  std::optional<GPUUtilization> gpuUtilization() override { return gpu; }
  bool gpuAvailable = true;
  bool isGpuUtilizationAvailable() override { return gpuAvailable; }
  std::optional<MemoryUsage> memory() override { return memoryValue; }
  std::optional<VolumeCapacity> diskSpace() override { return ++capacityReads, capacity; }
  DeviceCounters diskBytes() override { return ++diskReads, disk; }
  DeviceCounters networkBytes() override { return ++networkReads, network; }
};

struct FakeTemperatureSource final : TemperatureSource {
  std::vector<SensorReading> keys, devices;
  int deviceReads = 0;

  bool hasKeySensors() const override { return !keys.empty(); }
  bool available = true;
  bool isAvailable() const override { return available; }
  std::vector<SensorReading> readKeySensors(std::string_view prefix) override {
    // Readings keep their order in keys; an empty prefix matches every one of them.
    std::vector<SensorReading> result;
    for (const auto& reading : keys)
      if (reading.name.starts_with(prefix)) result.push_back(reading);
    return result;
  }
  std::vector<SensorReading> readDeviceSensors() override { return ++deviceReads, devices; }
};

}  // namespace vesk::test
