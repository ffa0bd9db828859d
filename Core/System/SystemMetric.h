#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The six metrics the menu bar can show. Declaration order is the default menu-bar order;
// the raw names are the stored form in settings and the synced settings file.
enum class SystemMetric { cpu, gpu, memory, disk, network, temperature };

inline constexpr std::array<SystemMetric, 6> allSystemMetrics{
    SystemMetric::cpu,  SystemMetric::gpu,     SystemMetric::memory,
    SystemMetric::disk, SystemMetric::network, SystemMetric::temperature};

std::string_view rawName(SystemMetric metric);
std::optional<SystemMetric> systemMetricFromRaw(std::string_view raw);
// The localised name ("Processor", "Graphics", …) from the application's string table.
std::string displayName(SystemMetric metric);

namespace MetricOrder {
// Keeps the first occurrence of each metric, then appends the missing ones in declaration
// order: the result always holds all six metrics exactly once.
std::vector<SystemMetric> normalized(const std::vector<SystemMetric>& order);
}  // namespace MetricOrder

}  // namespace vesk
