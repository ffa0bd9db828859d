/*
 * Derives a display fraction from a reading, stores readings as JSON and hashes them. The JSON
 * functions for a whole reading work through put and take, which reach the functions of the nested
 * types via the JSON library, so a nested type's format is decided in its own pair. Optional facts
 * are left out when absent, while fields read with at() throw when missing. The hash operators
 * likewise nest through Hasher.
 */
#include "Core/System/SystemReading.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Platform/Dates.h"

namespace vesk {

std::optional<MemoryPressureLevel> memoryPressureLevelFromRaw(long long raw) {
  switch (raw) {
    case 1: return MemoryPressureLevel::normal;
    case 2: return MemoryPressureLevel::warning;
    case 4: return MemoryPressureLevel::critical;
    default: return std::nullopt;
  }
}

std::optional<double> SystemReading::fraction(SystemMetric metric) const {
  switch (metric) {
    case SystemMetric::cpu:
      if (!cpu) return std::nullopt;
      return std::min(cpu->user + cpu->system, 1.0);
    case SystemMetric::gpu:
      if (!gpuDetail) return std::nullopt;
      return gpuDetail->device;
    case SystemMetric::memory: {
      if (!memory) return std::nullopt;
      if (memory->total == 0) return 0.0;
      // Cached memory and swap don't count as used. Adding as doubles avoids integer wraparound;
      // with total 16, app 6, wired 2 and compressed 4 the result is 12/16 = 0.75.
      double used = static_cast<double>(memory->app) + static_cast<double>(memory->wired) +
                    static_cast<double>(memory->compressed);
      return std::min(used / static_cast<double>(memory->total), 1.0);
    }
    case SystemMetric::disk: {
      if (!disk) return std::nullopt;
      if (disk->total == 0) return 0.0;
      // More available than total would wrap the unsigned subtraction, so it counts as nothing
      // used. Total 500 with 120 available gives 380/500 = 0.76.
      uint64_t used = disk->available >= disk->total ? 0 : disk->total - disk->available;
      return static_cast<double>(used) / static_cast<double>(disk->total);
    }
    case SystemMetric::network:
    case SystemMetric::temperature:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn about a metric without a case.
  return std::nullopt;
}

namespace {

// Leaves the key out for an absent value instead of writing null. Call it after the base object is
// assigned: that assignment replaces the whole value and would drop keys put earlier.
template <class T>
void put(nlohmann::json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// Treats a missing key and null alike, and resets the target so that a reused object keeps no old
// value. A value of the wrong type still throws.
template <class T>
void take(const nlohmann::json& json, const char* key, std::optional<T>& value) {
  auto found = json.find(key);
  if (found == json.end() || found->is_null()) value.reset();
  else value = found->get<T>();
}

// Boost-style combination; good enough for hashing small value types.
struct Hasher {
  size_t seed = 0;
  template <class T>
  Hasher& add(const T& value) {
    // Each step mixes in the seed so far, so the order of the add calls affects the result.
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return *this;
  }
  template <class T>
  Hasher& add(const std::optional<T>& value) {
    // The presence flag goes in first, so an absent value and a present 0 feed different steps.
    add(value.has_value());
    if (value) add(*value);
    return *this;
  }
  Hasher& add(const std::vector<double>& values) {
    add(values.size());
    for (double value : values) add(value);
    return *this;
  }
};

}  // namespace

void to_json(nlohmann::json& json, const CPULoad& value) {
  json = {{"user", value.user}, {"system", value.system}, {"perCore", value.perCore}};
}
void from_json(const nlohmann::json& json, CPULoad& value) {
  json.at("user").get_to(value.user);
  json.at("system").get_to(value.system);
  json.at("perCore").get_to(value.perCore);
}

void to_json(nlohmann::json& json, const GPUUtilization& value) {
  json = {{"device", value.device}};
  put(json, "renderer", value.renderer);
  put(json, "tiler", value.tiler);
}
void from_json(const nlohmann::json& json, GPUUtilization& value) {
  json.at("device").get_to(value.device);
  take(json, "renderer", value.renderer);
  take(json, "tiler", value.tiler);
}

void to_json(nlohmann::json& json, const MemoryUsage& value) {
  json = {{"total", value.total},       {"app", value.app},
          {"wired", value.wired},       {"compressed", value.compressed},
          {"cached", value.cached},     {"swapUsed", value.swapUsed},
          {"pressure", value.pressure}, {"pressureLevel", static_cast<int>(value.pressureLevel)},
          {"compresses", value.compresses}};
}
void from_json(const nlohmann::json& json, MemoryUsage& value) {
  json.at("total").get_to(value.total);
  json.at("app").get_to(value.app);
  json.at("wired").get_to(value.wired);
  json.at("compressed").get_to(value.compressed);
  json.at("cached").get_to(value.cached);
  json.at("swapUsed").get_to(value.swapUsed);
  json.at("pressure").get_to(value.pressure);
  // The level is checked before it is stored: memoryPressureLevelFromRaw knows 1, 2 and 4, so the
  // enum values written by to_json have to be these.
  auto level = memoryPressureLevelFromRaw(json.at("pressureLevel").get<long long>());
  if (!level) throw std::invalid_argument("unknown memory pressure level");
  value.pressureLevel = *level;
  // Data without this key loads as true, unlike the fields above, whose absence throws.
  value.compresses = json.value("compresses", true);
}

void to_json(nlohmann::json& json, const DiskUsage& value) {
  json = {{"total", value.total}, {"available", value.available}};
  put(json, "readRate", value.readRate);
  put(json, "writeRate", value.writeRate);
}
void from_json(const nlohmann::json& json, DiskUsage& value) {
  json.at("total").get_to(value.total);
  json.at("available").get_to(value.available);
  take(json, "readRate", value.readRate);
  take(json, "writeRate", value.writeRate);
}

void to_json(nlohmann::json& json, const NetworkUsage& value) {
  json = {{"inRate", value.inRate}, {"outRate", value.outRate}};
  put(json, "totalIn", value.totalIn);
  put(json, "totalOut", value.totalOut);
}
void from_json(const nlohmann::json& json, NetworkUsage& value) {
  json.at("inRate").get_to(value.inRate);
  json.at("outRate").get_to(value.outRate);
  take(json, "totalIn", value.totalIn);
  take(json, "totalOut", value.totalOut);
}

void to_json(nlohmann::json& json, const Temperatures& value) {
  // Starts as an object because with every sensor absent the value would stay null, and take would
  // then read a present but empty Temperatures back as absent.
  json = nlohmann::json::object();
  put(json, "cpu", value.cpu);
  put(json, "cpuAverage", value.cpuAverage);
  put(json, "gpu", value.gpu);
  put(json, "ssd", value.ssd);
  put(json, "battery", value.battery);
}
void from_json(const nlohmann::json& json, Temperatures& value) {
  take(json, "cpu", value.cpu);
  take(json, "cpuAverage", value.cpuAverage);
  take(json, "gpu", value.gpu);
  take(json, "ssd", value.ssd);
  take(json, "battery", value.battery);
}

void to_json(nlohmann::json& json, const SystemReading& value) {
  json = {{"date", Dates::secondsSince2001(value.date)}};
  put(json, "cpu", value.cpu);
  put(json, "gpuDetail", value.gpuDetail);
  put(json, "memory", value.memory);
  put(json, "disk", value.disk);
  put(json, "network", value.network);
  put(json, "temperatures", value.temperatures);
}
// Only the date is required; each missing part loads as absent.
void from_json(const nlohmann::json& json, SystemReading& value) {
  value.date = Dates::fromSecondsSince2001(json.at("date").get<double>());
  take(json, "cpu", value.cpu);
  take(json, "gpuDetail", value.gpuDetail);
  take(json, "memory", value.memory);
  take(json, "disk", value.disk);
  take(json, "network", value.network);
  take(json, "temperatures", value.temperatures);
}

void to_json(nlohmann::json& json, SystemMetric value) { json = std::string(rawName(value)); }
// A name that is not a known metric throws rather than falling back to a default, as does a JSON
// value that is not text.
void from_json(const nlohmann::json& json, SystemMetric& value) {
  auto metric = systemMetricFromRaw(json.get<std::string>());
  if (!metric) throw std::invalid_argument("unknown system metric");
  value = *metric;
}

}  // namespace vesk

using vesk::Hasher;

// Equal values must hash equal, so a field may be added here only if == compares it too.
size_t std::hash<vesk::CPULoad>::operator()(const vesk::CPULoad& v) const {
  return Hasher{}.add(v.user).add(v.system).add(v.perCore).seed;
}
size_t std::hash<vesk::GPUUtilization>::operator()(const vesk::GPUUtilization& v) const {
  return Hasher{}.add(v.device).add(v.renderer).add(v.tiler).seed;
}
size_t std::hash<vesk::MemoryUsage>::operator()(const vesk::MemoryUsage& v) const {
  return Hasher{}.add(v.total).add(v.app).add(v.wired).add(v.compressed).add(v.cached)
      .add(v.swapUsed).add(v.pressure).add(static_cast<int>(v.pressureLevel)).seed;
}
size_t std::hash<vesk::DiskUsage>::operator()(const vesk::DiskUsage& v) const {
  return Hasher{}.add(v.total).add(v.available).add(v.readRate).add(v.writeRate).seed;
}
size_t std::hash<vesk::NetworkUsage>::operator()(const vesk::NetworkUsage& v) const {
  return Hasher{}.add(v.inRate).add(v.outRate).add(v.totalIn).add(v.totalOut).seed;
}
size_t std::hash<vesk::Temperatures>::operator()(const vesk::Temperatures& v) const {
  return Hasher{}.add(v.cpu).add(v.cpuAverage).add(v.gpu).add(v.ssd).add(v.battery).seed;
}
// The date enters as its raw tick count; the nested parts go through their own hash operators,
// which Hasher calls for values that are present.
size_t std::hash<vesk::SystemReading>::operator()(const vesk::SystemReading& v) const {
  return Hasher{}.add(v.date.time_since_epoch().count()).add(v.cpu).add(v.gpuDetail)
      .add(v.memory).add(v.disk).add(v.network).add(v.temperatures).seed;
}
