/*
 * Relates per-processor loads to clusters; clusterLoads takes its mapping from clusterIndexByCPU,
 * so both assume the same processor order.
 */
#include "Core/System/HardwareInfo.h"

#include <algorithm>

namespace vesk {

HardwareInfo HardwareInfo::unknown() { return HardwareInfo{"Apple Silicon", {}, {}, {}}; }

// Walks from the last cluster to the first: clusters with 2 and 4 cores give 1, 1, 1, 1, 0, 0. A
// negative core count adds nothing.
std::vector<int> HardwareInfo::clusterIndexByCPU() const {
  std::vector<int> indexes;
  for (int cluster = static_cast<int>(clusters.size()) - 1; cluster >= 0; --cluster)
    indexes.insert(indexes.end(), static_cast<size_t>(std::max(clusters[cluster].cores, 0)), cluster);
  return indexes;
}

std::vector<std::optional<double>> HardwareInfo::clusterLoads(
    const std::vector<double>& perCore) const {
  std::vector<std::optional<double>> loads(clusters.size());
  std::vector<int> indexes = clusterIndexByCPU();
  if (perCore.size() != indexes.size()) return loads;
  std::vector<double> sums(clusters.size(), 0);
  std::vector<int> counts(clusters.size(), 0);
  for (size_t cpu = 0; cpu < perCore.size(); ++cpu) {
    sums[static_cast<size_t>(indexes[cpu])] += perCore[cpu];
    ++counts[static_cast<size_t>(indexes[cpu])];
  }
  // A cluster without cores keeps its absent entry instead of dividing by zero.
  for (size_t i = 0; i < clusters.size(); ++i)
    if (counts[i] > 0) loads[i] = sums[i] / counts[i];
  return loads;
}

}  // namespace vesk
