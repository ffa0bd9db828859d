/*
 * Turns one sample of system readings into a list of findings for a single metric. The insights
 * function picks the rules for that metric, they add to one result list, and a sort then puts the
 * most severe first. Rules that name a culprit go through attribution, which takes the front of
 * the process list and adds what ProcessCatalog knows about it. Nothing is kept between calls, so
 * the caller has to supply history with the newest value last and processes with the heaviest
 * first.
 */
#include "Core/Insights/InsightEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

#include "Core/Insights/ProcessCatalog.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

// Stands in for a figure that can't be shown, such as a NaN or an infinite rate.
constexpr const char* kAbsentMark = "\u2013";
constexpr uint64_t kSwapLimit = 8ull * 1024 * 1024 * 1024;
constexpr double kHeavyWriteRate = 100'000'000;
constexpr size_t kRecentCount = 10;

using Severity = Insight::Severity;

// The values go into the translated text, not into the key, so a translation needs placeholders
// that suit the same values.
std::string fill(const char* key, std::initializer_list<std::string> values) {
  return LocaleFormat::fill(localized(key), values);
}

Insight make(const char* id, SystemMetric metric, Severity severity, const char* title, std::string detail) {
  return {id, metric, severity, localized(title), std::move(detail)};
}

// The mean of the last ten values, when there are ten.
std::optional<double> recentMean(const std::vector<double>& history) {
  // Besides holding back the mean until there is enough history, this keeps end() - kRecentCount
  // below from pointing before the first element.
  if (history.size() < kRecentCount) return std::nullopt;
  // Summed in extended precision so that ten samples of exactly 0.8 average to exactly 0.8.
  const long double sum = std::accumulate(history.end() - kRecentCount, history.end(), 0.0L);
  return static_cast<double>(sum / static_cast<long double>(kRecentCount));
}

std::string percentFigure(double value, std::string_view locale) {
  // The value is taken as a percentage already: 42 becomes "42 %". Loads and history values are
  // fractions instead, so they would need scaling before being passed here.
  if (!std::isfinite(value)) return kAbsentMark;
  return LocaleFormat::decimal(value, 0, 0, std::string(locale)) + " %";
}

std::string bytesFigure(double value, std::string_view locale) {
  // Converting a NaN, a negative or a too large double to uint64_t is undefined behaviour, so
  // these three tests must come before the final cast. The large constant is 2^64, the first
  // double that no longer fits, and positive infinity is caught there as well.
  if (std::isnan(value)) return kAbsentMark;
  if (value <= 0) return MetricFormat::memoryBytes(0, locale);
  if (value >= 18446744073709551616.0) return MetricFormat::memoryBytes(std::numeric_limits<uint64_t>::max(), locale);
  return MetricFormat::memoryBytes(static_cast<uint64_t>(value), locale);
}

std::string rateFigure(double value, std::string_view locale) {
  return std::isfinite(value) ? MetricFormat::rate(value, locale) : kAbsentMark;
}

std::string wholeText(double value) {
  // Rounds to the nearest whole number, so 12.5 gives "13".
  auto whole = InsightEngine::roundedWhole(value);
  return whole ? std::to_string(*whole) : kAbsentMark;
}

// "Most of it comes from <top process> (<figure>)." and what the catalog knows about it.
std::string attribution(const std::vector<ProcessUsage>& processes,
                        const std::function<std::string(const ProcessUsage&)>& figure) {
  // With no process to name, the text points to the list instead; front() on an empty vector would
  // be undefined.
  if (processes.empty()) return localized("Open the list below to see which processes are responsible.");
  const auto& top = processes.front();
  std::string detail = fill("Most of it comes from %@ (%@).", {top.name, figure(top)});
  if (auto knowledge = ProcessCatalog::knowledge(top.name)) {
    detail += " " + knowledge->explanation + " " + knowledge->advice;
  }
  return detail;
}

void processorRules(const SystemReading& reading, const std::vector<double>& history,
                    const std::vector<ProcessUsage>& processes, std::string_view locale,
                    std::vector<Insight>& out) {
  if (reading.cpu) {
    const double load = reading.cpu->user + reading.cpu->system;
    const auto mean = recentMean(history);
    // A sustained mean is enough, and so is a single very high sample, which works even before ten
    // values exist. Severity looks at the current load only: a mean of 0.97 with a load of 0.5 is
    // a warning, while a load of 0.96 with no history is critical.
    if ((mean && *mean >= 0.8) || load >= 0.95) {
      out.push_back(make("cpu-busy", SystemMetric::cpu, load >= 0.95 ? Severity::critical : Severity::warning,
                         "The processor is busy",
                         attribution(processes, [&](const ProcessUsage& p) { return percentFigure(p.value, locale); })));
    } else if (load >= 0.25) {
      // Reached only when the processor isn't reported as busy, so cpu-busy and cpu-activity never
      // appear together.
      if (auto found = InsightEngine::activity(processes, locale)) out.push_back(std::move(*found));
    }
  }
  // Kept outside the load check, so a hot processor is reported even when the reading has no load
  // figures.
  auto hot = InsightEngine::thermal(reading);
  out.insert(out.end(), hot.begin(), hot.end());
}

void graphicsRules(const SystemReading& reading, const std::vector<double>& history,
                   const std::vector<ProcessUsage>& processes, std::string_view locale,
                   std::vector<Insight>& out) {
  if (!reading.gpuDetail) return;
  const auto mean = recentMean(history);
  // Unlike the processor rule, a high current load is not enough here; without ten values there is
  // no finding. The negated comparison also turns away a NaN mean.
  if (!mean || !(*mean >= 0.85)) return;
  out.push_back(make("gpu-busy", SystemMetric::gpu,
                     reading.gpuDetail->device >= 0.95 ? Severity::critical : Severity::warning,
                     "The graphics processor is busy",
                     attribution(processes, [&](const ProcessUsage& p) { return percentFigure(p.value, locale); })));
}

void memoryRules(const SystemReading& reading, const std::vector<ProcessUsage>& processes,
                 std::string_view locale, std::vector<Insight>& out) {
  if (!reading.memory) return;
  const auto& memory = *reading.memory;
  // Any level other than normal is reported, and whatever isn't critical becomes a warning. The
  // swap check below is independent, so both findings can appear at once.
  if (memory.pressureLevel != MemoryPressureLevel::normal) {
    out.push_back(make("memory-pressure", SystemMetric::memory,
                       memory.pressureLevel == MemoryPressureLevel::critical ? Severity::critical : Severity::warning,
                       "This computer is running out of memory",
                       attribution(processes, [&](const ProcessUsage& p) { return bytesFigure(p.value, locale); })));
  }
  // The limit itself is still allowed: exactly 8 GiB of swap gives no finding.
  if (memory.swapUsed > kSwapLimit) {
    out.push_back(make("memory-swap", SystemMetric::memory, Severity::info, "Heavy swapping to disk",
                       fill("%@ of memory lives in swap on the disk, which slows this computer down and wears the disk.",
                            {MetricFormat::memoryBytes(memory.swapUsed, locale)})));
  }
}

void diskRules(const SystemReading& reading, const std::vector<ProcessUsage>& processes,
               std::string_view locale, std::vector<Insight>& out) {
  if (!reading.disk) return;
  const auto& disk = *reading.disk;
  // A total of zero would make the division below meaningless, so the fullness rule is skipped
  // while the write rule still runs.
  if (disk.total > 0) {
    // Both sizes are unsigned, so subtracting an available size above the total would wrap to a
    // huge number. For example, a total of 500 with 40 available gives 460 used, a fraction of
    // 0.92, and so a critical finding.
    const uint64_t used = disk.total > disk.available ? disk.total - disk.available : 0;
    const double usedFraction = static_cast<double>(used) / static_cast<double>(disk.total);
    if (usedFraction >= 0.8) {
      out.push_back(make("disk-full", SystemMetric::disk, usedFraction >= 0.9 ? Severity::critical : Severity::warning,
                         "The disk is filling up",
                         fill("Only %@ left. Usual suspects: build folders, container images, app caches "
                              "and the Downloads folder.",
                              {MetricFormat::fileBytes(disk.available, locale)})));
    }
  }
  if (disk.writeRate && *disk.writeRate > kHeavyWriteRate) {
    out.push_back(make("disk-writing", SystemMetric::disk, Severity::info, "Heavy disk writes",
                       attribution(processes, [&](const ProcessUsage& p) {
                         // The write figure comes from the process's secondary value, and a
                         // missing one is shown as a rate of zero.
                         return rateFigure(p.secondary.value_or(0), locale);
                       })));
  }
}

void networkRules(const std::optional<ConnectionState>& connection, std::vector<Insight>& out) {
  if (!connection) return;
  // Tested first, so a connection gives at most one finding, and the poor connection text wins
  // over the offline one.
  if (connection->isDegraded()) {
    out.push_back(make("network-slow", SystemMetric::network, Severity::warning, "Poor connection",
                       fill("Latency %lld ms, jitter %lld ms. Moving closer to the router or using a cable "
                            "usually helps.",
                            {wholeText(connection->latency), wholeText(connection->jitter)})));
  } else if (connection->isOffline()) {
    out.push_back(make("network-offline", SystemMetric::network, Severity::critical, "You're offline",
                       localized("Check Wi-Fi or the cable; if the network is connected, the router or provider "
                                 "may be down.")));
  }
}

}  // namespace

namespace InsightEngine {

std::optional<long long> roundedWhole(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);  // halves away from zero
  // The bounds lie just inside the 64-bit range of about ±9.223e18, so the cast below is always
  // defined.
  if (rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
  return static_cast<long long>(rounded);
}

std::optional<Insight> activity(const std::vector<ProcessUsage>& processes, std::string_view locale) {
  if (processes.empty()) return std::nullopt;
  const auto& top = processes.front();
  // Process values are percentages, so 30 passes and 29.9 does not; a NaN fails too.
  if (!(top.value >= 30)) return std::nullopt;
  auto knowledge = ProcessCatalog::knowledge(top.name);
  // Families whose load isn't expected to pass have no activity text, and they give no finding
  // here.
  if (!knowledge || !knowledge->activity) return std::nullopt;
  return Insight{"cpu-activity", SystemMetric::cpu, Severity::info, *knowledge->activity,
                 fill("Most of it comes from %@ (%@).", {top.name, percentFigure(top.value, locale)})};
}

std::vector<Insight> thermal(const SystemReading& reading) {
  if (!reading.temperatures || !reading.temperatures->cpu) return {};
  const double hottest = *reading.temperatures->cpu;
  // The test uses the unrounded value: 89.6 gives no finding although it would be shown as 90.
  // From 90 up to just under 100 it is a warning, and from 100 it is critical.
  if (!(hottest >= 90)) return {};
  return {make("thermal", SystemMetric::temperature, hottest >= 100 ? Severity::critical : Severity::warning,
               "This computer is running hot",
               fill("The hottest core is at %lld \u00B0C; the system will throttle performance to cool down. Check "
                    "airflow and what is loading the CPU and GPU.",
                    {wholeText(hottest)}))};
}

std::vector<Insight> insights(SystemMetric metric, const SystemReading& reading, const std::vector<double>& history,
                              const std::vector<ProcessUsage>& processes,
                              const std::optional<ConnectionState>& connection, std::string_view locale) {
  std::vector<Insight> result;
  // The thermal rule serves two metrics: it is added to the processor findings and is the sole
  // source for temperature.
  switch (metric) {
    case SystemMetric::cpu: processorRules(reading, history, processes, locale, result); break;
    case SystemMetric::gpu: graphicsRules(reading, history, processes, locale, result); break;
    case SystemMetric::memory: memoryRules(reading, processes, locale, result); break;
    case SystemMetric::disk: diskRules(reading, processes, locale, result); break;
    case SystemMetric::network: networkRules(connection, result); break;
    case SystemMetric::temperature: result = thermal(reading); break;
  }
  // The operands are swapped so that the higher severity sorts first. Stability keeps equal
  // severities in the order the rules added them.
  std::stable_sort(result.begin(), result.end(),
                   [](const Insight& a, const Insight& b) { return b.severity < a.severity; });
  return result;
}

}  // namespace InsightEngine

std::optional<Insight::Severity> Insight::severityFromRaw(int raw) {
  // The range must follow the Severity values, since a cast would accept any number: 2 gives
  // critical and 3 gives none.
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<Severity>(raw);
}

}  // namespace vesk

// Hashes the same five fields that the defaulted equality compares, so equal insights get equal
// hashes. Each step mixes in the seed so far, which makes the order of the fields count.
size_t std::hash<vesk::Insight>::operator()(const vesk::Insight& insight) const {
  size_t seed = std::hash<std::string>{}(insight.id);
  auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
  mix(std::hash<std::string_view>{}(vesk::rawName(insight.metric)));
  mix(std::hash<int>{}(static_cast<int>(insight.severity)));
  mix(std::hash<std::string>{}(insight.title));
  mix(std::hash<std::string>{}(insight.detail));
  return seed;
}
