#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// One performance level of the processor.
struct CoreCluster {
  std::string name;  // the level's name as the system reports it; may be empty
  int cores = 1;     // physical cores, at least 1
  std::optional<double> maxMHz;
  bool operator==(const CoreCluster&) const = default;
};

// What the machine is: processor brand, core levels and graphics facts.
struct HardwareInfo {
  std::string chip;
  std::vector<CoreCluster> clusters;  // level 0 (the fastest) first
  std::optional<int> gpuCores;
  std::optional<double> gpuMaxMHz;
  // The graphics card's own name (DRM and the PCI id database); none where it is not known.
  std::optional<std::string> gpuName;
  bool operator==(const HardwareInfo&) const = default;

  // The placeholder shown before the facts are read.
  static HardwareInfo unknown();

  // Per logical processor its cluster index; the last cluster's processors come first.
  std::vector<int> clusterIndexByCPU() const;
  // Mean load per cluster; every entry absent when the core count does not match.
  std::vector<std::optional<double>> clusterLoads(const std::vector<double>& perCore) const;
};

}  // namespace vesk
