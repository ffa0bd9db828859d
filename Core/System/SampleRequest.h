#pragma once
#include <cstdint>

#include "Core/System/MetricMath.h"

namespace vesk {

// Which sources one sample reads; the system monitor builds it from the enabled menu-bar
// metrics and the open details.
struct SampleRequest {
  uint32_t bits = 0;

  static constexpr uint32_t cpu = 0x1;              // processor ticks -> cpu
  static constexpr uint32_t gpu = 0x2;              // graphics utilisation -> gpuDetail
  static constexpr uint32_t memory = 0x4;           // memory statistics -> memory
  static constexpr uint32_t diskSpace = 0x8;        // volume capacity -> disk
  static constexpr uint32_t diskIO = 0x10;          // disk counters; only with diskSpace
  static constexpr uint32_t network = 0x20;         // interface counters -> network
  static constexpr uint32_t cpuTemperature = 0x40;  // processor sensors -> temperatures
  static constexpr uint32_t gpuTemperature = 0x80;  // graphics sensors -> temperatures
  static constexpr uint32_t hidTemperatures = 0x100;  // storage and battery sensors
  static constexpr uint32_t allTemperatures = cpuTemperature | gpuTemperature | hidTemperatures;
  static constexpr uint32_t all = 0x1ff;

  bool contains(uint32_t bit) const { return (bits & bit) != 0; }
  bool isEmpty() const { return bits == 0; }
  SampleRequest& operator|=(uint32_t more) {
    bits |= more;
    return *this;
  }
  bool operator==(const SampleRequest&) const = default;
};

// Byte counters per device: network keys are interface indexes, disk keys the disk names.
struct DeviceCounters {
  CounterMap received;  // bytes received (network) or read (disk)
  CounterMap sent;      // bytes sent (network) or written (disk)

  // Sums wrap around on overflow.
  uint64_t totalReceived() const { return sum(received); }
  uint64_t totalSent() const { return sum(sent); }

 private:
  static uint64_t sum(const CounterMap& counters) {
    uint64_t total = 0;
    for (const auto& entry : counters) total += entry.second;
    return total;
  }
};

}  // namespace vesk
