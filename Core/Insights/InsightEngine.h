#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "Core/Insights/Insight.h"
#include "Core/System/ConnectionState.h"
#include "Core/System/ProcessUsage.h"
#include "Core/System/SystemReading.h"

namespace vesk {

// The rules that turn one sample into findings for a metric's detail popover. Stateless.
namespace InsightEngine {

// The findings for `metric`, most severe first (equal severities keep the rules' order).
// `history`: the metric's recent values as fractions, oldest first. `processes`: its top
// processes, heaviest first. `connection`: the watchdog's verdict, absent while connection
// alerts are off. `locale`: the locale identifier numbers inside the texts are written in.
std::vector<Insight> insights(SystemMetric metric, const SystemReading& reading,
                              const std::vector<double>& history,
                              const std::vector<ProcessUsage>& processes,
                              const std::optional<ConnectionState>& connection, std::string_view locale);

// The informational processor finding: a known, passing activity behind a busy top process.
std::optional<Insight> activity(const std::vector<ProcessUsage>& processes, std::string_view locale);

// The hot-processor finding, when the hottest core is at 90 °C or more.
std::vector<Insight> thermal(const SystemReading& reading);

// The nearest whole number, halves away from zero; none when the value is not finite or
// does not fit 64 bits.
std::optional<long long> roundedWhole(double value);

}  // namespace InsightEngine
}  // namespace vesk
