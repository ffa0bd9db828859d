#pragma once
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "Core/System/SystemMetric.h"

namespace vesk {

// Processor load since the previous processor sample; fractions of all elapsed ticks.
struct CPULoad {
  double user = 0;    // user mode, niced included
  double system = 0;  // kernel mode
  std::vector<double> perCore;  // busy share per logical processor, host order
  bool operator==(const CPULoad&) const = default;
};

// Utilisation of the busiest graphics processor, fractions 0…1.
struct GPUUtilization {
  double device = 0;
  std::optional<double> renderer;
  std::optional<double> tiler;
  bool operator==(const GPUUtilization&) const = default;
};

// Raw values are the kernel's pressure level numbers (3 is no level).
enum class MemoryPressureLevel { normal = 1, warning = 2, critical = 4 };
std::optional<MemoryPressureLevel> memoryPressureLevelFromRaw(long long raw);

// Memory at the moment of the sample; byte counts.
struct MemoryUsage {
  uint64_t total = 0;
  uint64_t app = 0;
  uint64_t wired = 0;
  uint64_t compressed = 0;
  uint64_t cached = 0;
  uint64_t swapUsed = 0;
  double pressure = 0;  // share of memory the kernel reports as not available, 0…1
  MemoryPressureLevel pressureLevel = MemoryPressureLevel::normal;
  bool compresses = true;  // false: this machine compresses no memory, so `compressed` is not shown
  bool operator==(const MemoryUsage&) const = default;
};

// Start-up volume capacity (bytes) and disk transfer rates (bytes per second).
struct DiskUsage {
  uint64_t total = 0;
  uint64_t available = 0;
  std::optional<double> readRate;
  std::optional<double> writeRate;
  bool operator==(const DiskUsage&) const = default;
};

// Network rates (bytes per second) since the previous network sample and byte totals.
struct NetworkUsage {
  double inRate = 0;
  double outRate = 0;
  std::optional<uint64_t> totalIn;
  std::optional<uint64_t> totalOut;
  bool operator==(const NetworkUsage&) const = default;
};

// Degrees Celsius; a field is absent when no sensor of its kind gave a plausible value.
struct Temperatures {
  std::optional<double> cpu;         // hottest processor sensor
  std::optional<double> cpuAverage;  // mean of the processor sensors
  std::optional<double> gpu;         // hottest graphics sensor
  std::optional<double> ssd;         // hottest flash-storage sensor
  std::optional<double> battery;     // mean of the battery sensors
  bool operator==(const Temperatures&) const = default;
};

// Cumulative tick counters of one logical processor; 32-bit, wrapping at 2^32.
struct CPUTicks {
  uint32_t user = 0;
  uint32_t system = 0;
  uint32_t idle = 0;
  uint32_t nice = 0;
  bool operator==(const CPUTicks&) const = default;
};

// One sample of the machine. A part is absent when it was not requested, its source failed,
// or a load or rate had no usable previous sample.
struct SystemReading {
  using Date = std::chrono::system_clock::time_point;

  Date date;  // wall-clock time the sample started
  std::optional<CPULoad> cpu;
  std::optional<GPUUtilization> gpuDetail;
  std::optional<MemoryUsage> memory;
  std::optional<DiskUsage> disk;
  std::optional<NetworkUsage> network;
  std::optional<Temperatures> temperatures;

  bool operator==(const SystemReading&) const = default;

  // How full the metric is, 0…1, for levels and icons; network and temperature have none.
  std::optional<double> fraction(SystemMetric metric) const;
};

// JSON with the field names as keys; absent optionals are left out. The date is seconds
// since 2001, like every other date the app codes.
void to_json(nlohmann::json& json, const CPULoad& value);
void from_json(const nlohmann::json& json, CPULoad& value);
void to_json(nlohmann::json& json, const GPUUtilization& value);
void from_json(const nlohmann::json& json, GPUUtilization& value);
void to_json(nlohmann::json& json, const MemoryUsage& value);
void from_json(const nlohmann::json& json, MemoryUsage& value);
void to_json(nlohmann::json& json, const DiskUsage& value);
void from_json(const nlohmann::json& json, DiskUsage& value);
void to_json(nlohmann::json& json, const NetworkUsage& value);
void from_json(const nlohmann::json& json, NetworkUsage& value);
void to_json(nlohmann::json& json, const Temperatures& value);
void from_json(const nlohmann::json& json, Temperatures& value);
void to_json(nlohmann::json& json, const SystemReading& value);
void from_json(const nlohmann::json& json, SystemReading& value);
void to_json(nlohmann::json& json, SystemMetric value);
void from_json(const nlohmann::json& json, SystemMetric& value);

}  // namespace vesk

// Hashing over the same fields as equality.
template <> struct std::hash<vesk::CPULoad> { size_t operator()(const vesk::CPULoad&) const; };
template <> struct std::hash<vesk::GPUUtilization> { size_t operator()(const vesk::GPUUtilization&) const; };
template <> struct std::hash<vesk::MemoryUsage> { size_t operator()(const vesk::MemoryUsage&) const; };
template <> struct std::hash<vesk::DiskUsage> { size_t operator()(const vesk::DiskUsage&) const; };
template <> struct std::hash<vesk::NetworkUsage> { size_t operator()(const vesk::NetworkUsage&) const; };
template <> struct std::hash<vesk::Temperatures> { size_t operator()(const vesk::Temperatures&) const; };
template <> struct std::hash<vesk::SystemReading> { size_t operator()(const vesk::SystemReading&) const; };
