/*
 * Converts metrics to stored names, display names and back, and completes a menu-bar order. The
 * lookups go by position, so both name tables must keep the order of the enum and of
 * allSystemMetrics.
 */
#include "Core/System/SystemMetric.h"

#include <algorithm>

#include "Platform/StringTable.h"

namespace vesk {

namespace {
constexpr std::array<std::string_view, 6> metricNames{"cpu",  "gpu",     "memory",
                                                      "disk", "network", "temperature"};
constexpr std::array<std::string_view, 6> metricDisplayNames{"Processor", "Graphics", "Memory",
                                                             "Disk",      "Network",  "Temperature"};
}  // namespace

std::string_view rawName(SystemMetric metric) { return metricNames[static_cast<size_t>(metric)]; }

// Matching is exact, case included; unknown text gives no metric.
std::optional<SystemMetric> systemMetricFromRaw(std::string_view raw) {
  for (size_t i = 0; i < metricNames.size(); ++i)
    if (metricNames[i] == raw) return allSystemMetrics[i];
  return std::nullopt;
}

std::string displayName(SystemMetric metric) {
  return localized(metricDisplayNames[static_cast<size_t>(metric)]);
}

// Given memory, cpu, memory the result is memory, cpu, gpu, disk, network, temperature; an empty
// order gives the default one.
std::vector<SystemMetric> MetricOrder::normalized(const std::vector<SystemMetric>& order) {
  std::vector<SystemMetric> result;
  result.reserve(allSystemMetrics.size());
  auto add = [&](SystemMetric metric) {
    if (std::find(result.begin(), result.end(), metric) == result.end()) result.push_back(metric);
  };
  for (SystemMetric metric : order) add(metric);
  for (SystemMetric metric : allSystemMetrics) add(metric);
  return result;
}

}  // namespace vesk
