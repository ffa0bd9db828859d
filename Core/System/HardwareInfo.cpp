#include "Core/System/HardwareInfo.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {

HardwareInfo HardwareInfo::unknown() { return HardwareInfo{"Apple Silicon", {}, {}, {}}; }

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
  for (size_t i = 0; i < clusters.size(); ++i)
    if (counts[i] > 0) loads[i] = sums[i] / counts[i];
  return loads;
}

FrequencyTables::Maxima FrequencyTables::maxima(const std::vector<std::vector<uint32_t>>& tables) {
  std::set<double, std::greater<>> cpu;
  Maxima result;
  for (const auto& table : tables) {
    if (table.empty()) continue;
    uint32_t m = *std::max_element(table.begin(), table.end());
    if (m >= 100'000 && m <= 19'999'999) {
      cpu.insert(std::round(m / 1'000.0));
    } else if (m >= 100'000'000) {
      double mhz = std::round(m / 1'000'000.0);
      result.gpuMHz = std::max(result.gpuMHz.value_or(mhz), mhz);
    }
  }
  result.cpuMHz.assign(cpu.begin(), cpu.end());
  return result;
}

std::string HardwareFormat::frequency(double megahertz, std::string_view locale) {
  return LocaleFormat::measure(megahertz / 1000.0, LocaleFormat::MeasureUnit::gigahertz,
                               LocaleFormat::UnitWidth::abbreviated, 2, locale);
}

std::string HardwareFormat::clusterName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "super") return localized("Super cores");
  if (lower == "performance") return localized("Performance cores");
  if (lower == "efficiency") return localized("Efficiency cores");
  // Processors with one kind of core have a single unnamed group.
  if (lower.empty()) return localized("Cores");
  return std::string(name);
}

}  // namespace vesk
