/*
 * Turns text files under a proc root and a sys root into the processor's name, its performance
 * levels and a set of clock tables. read() parses the online processor list, groups() splits it by
 * speed, and each group with at least one core adds one level and one frequency table together.
 * Tables at the front therefore share their index with the levels, and graphics cards append
 * one-entry tables behind them. Missing files shrink the result and are not reported as errors.
 */
#include "Platform/System/CpuTopologyReader.h"

#include <algorithm>
#include <map>
#include <set>

#include "Platform/System/KernelFiles.h"

namespace vesk {

namespace {

std::optional<std::string> brand(const std::filesystem::path& procRoot) {
  // The cap is four times the default because cpuinfo repeats its block for each logical
  // processor, so the text grows with the machine.
  auto text = KernelFiles::read(procRoot / "cpuinfo", 4u << 20);
  if (!text) return std::nullopt;
  std::map<std::string, std::string, std::less<>> first;
  KernelFiles::forEachLine(*text, [&](std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view key = line.substr(0, colon), value = line.substr(colon + 1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // try_emplace keeps the first value of a repeated key, so the first processor block decides
    // the name.
    first.try_emplace(std::string(key), std::string(value));
  });
  // The order is a priority: a key that is missing or has an empty value falls through to the next
  // one.
  for (const char* key : {"model name", "Hardware", "Model", "cpu model"}) {
    auto found = first.find(key);
    if (found != first.end() && !found->second.empty()) return found->second;
  }
  return std::nullopt;
}

struct Group {
  std::string name;
  std::vector<int> cpus;
};

std::vector<Group> groups(const std::filesystem::path& sysRoot, const std::vector<int>& online) {
  auto core = KernelFiles::readLine(sysRoot / "devices" / "cpu_core" / "cpus");
  auto atom = KernelFiles::readLine(sysRoot / "devices" / "cpu_atom" / "cpus");
  // Both files must be readable, otherwise the capacity route below is taken. A list that fails to
  // parse yields an empty group, which read() drops because it has no cores.
  if (core && atom)
    return {{"Performance", CpuTopologyReader::parseCpuList(*core)},
            {"Efficiency", CpuTopologyReader::parseCpuList(*atom)}};

  // Sorting by descending capacity is what puts the fastest level first. Processors without a
  // cpu_capacity file share the key 0 and so come last.
  std::map<uint64_t, std::vector<int>, std::greater<>> byCapacity;
  for (int cpu : online) {
    auto capacity = KernelFiles::readUnsigned(sysRoot / "devices" / "system" / "cpu" /
                                              ("cpu" + std::to_string(cpu)) / "cpu_capacity");
    byCapacity[capacity.value_or(0)].push_back(cpu);
  }
  // Capacities 1024, 1024 and 512 make two named groups. With three or more distinct values the
  // ones in between keep an empty name.
  if (byCapacity.size() > 1) {
    std::vector<Group> result;
    for (auto& [capacity, cpus] : byCapacity) result.push_back({"", std::move(cpus)});
    result.front().name = "Performance";
    result.back().name = "Efficiency";
    return result;
  }
  return {{"", online}};
}

std::filesystem::path cpuDir(const std::filesystem::path& sysRoot, int cpu) {
  return sysRoot / "devices" / "system" / "cpu" / ("cpu" + std::to_string(cpu));
}

int physicalCores(const std::filesystem::path& sysRoot, const std::vector<int>& cpus) {
  // Hardware threads of one core share the package and core id, so the set counts them once: cpu0
  // and cpu1 both at (0, 0) give one core. Without a core_id the processor number stands in, and
  // each such processor counts as its own core.
  std::set<std::pair<int64_t, int64_t>> cores;
  for (int cpu : cpus) {
    auto topology = cpuDir(sysRoot, cpu) / "topology";
    cores.emplace(KernelFiles::readSigned(topology / "physical_package_id").value_or(0),
                  KernelFiles::readSigned(topology / "core_id").value_or(cpu));
  }
  return static_cast<int>(cores.size());
}

// Processors without a cpufreq maximum are left out, so the table can be shorter than `cpus` or
// empty, and its positions don't identify processors.
std::vector<uint32_t> maxFrequencies(const std::filesystem::path& sysRoot, const std::vector<int>& cpus) {
  std::vector<uint32_t> table;
  for (int cpu : cpus)
    if (auto khz = KernelFiles::readUnsigned(cpuDir(sysRoot, cpu) / "cpufreq" / "cpuinfo_max_freq"))
      table.push_back(static_cast<uint32_t>(std::min<uint64_t>(*khz, UINT32_MAX)));
  return table;
}

// Highest graphics clock in MHz: i915/xe gt_max_freq_mhz, or the last amdgpu sclk level.
std::optional<uint64_t> gpuMaxMHz(const std::filesystem::path& cardDir) {
  if (auto mhz = KernelFiles::readUnsigned(cardDir / "gt_max_freq_mhz")) return mhz;
  auto levels = KernelFiles::read(cardDir / "device" / "pp_dpm_sclk");
  if (!levels) return std::nullopt;
  // The largest level wins whatever the order of the lines; "1: 2100Mhz *" splits into three
  // fields and yields 2100.
  std::optional<uint64_t> highest;
  KernelFiles::forEachLine(*levels, [&](std::string_view line) {
    auto parts = KernelFiles::fields(line);  // "1: 2100Mhz *"
    if (parts.size() < 2) return;
    std::string_view value = parts[1];
    if (value.ends_with("Mhz") || value.ends_with("MHz")) value.remove_suffix(3);
    if (auto mhz = KernelFiles::parseUnsigned(value)) highest = std::max(highest.value_or(0), *mhz);
  });
  return highest;
}

}  // namespace

std::vector<int> CpuTopologyReader::parseCpuList(std::string_view text) {
  std::vector<int> cpus;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty()) {
    size_t comma = text.find(',');
    // Without a comma substr() takes the whole rest. For "0-3,8" the first pass adds 0 to 3; the
    // second finds no dash, so first and last are both 8.
    std::string_view range = text.substr(0, comma);
    size_t dash = range.find('-');
    auto first = KernelFiles::parseUnsigned(range.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : KernelFiles::parseUnsigned(range.substr(dash + 1));
    // One bad range discards the whole list, including ranges already added. The upper bound keeps
    // a corrupt number from filling memory in the loop below.
    if (!first || !last || *last < *first || *last > 65535) return {};
    for (uint64_t cpu = *first; cpu <= *last; ++cpu) cpus.push_back(static_cast<int>(cpu));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return cpus;
}

CpuTopology CpuTopologyReader::read(const std::filesystem::path& procRoot,
                                    const std::filesystem::path& sysRoot) {
  CpuTopology topology;
  topology.brand = brand(procRoot);
  auto onlineText = KernelFiles::readLine(sysRoot / "devices" / "system" / "cpu" / "online");
  std::vector<int> online = onlineText ? parseCpuList(*onlineText) : std::vector<int>{};
  if (!online.empty()) {
    for (Group& group : groups(sysRoot, online)) {
      int cores = physicalCores(sysRoot, group.cpus);
      // Skipping before both push_back calls keeps levels and frequency tables aligned.
      if (cores < 1) continue;
      topology.levels.push_back({group.name, cores});
      topology.frequencyTables.push_back(maxFrequencies(sysRoot, group.cpus));
    }
  }
  const auto drm = sysRoot / "class" / "drm";
  for (const std::string& name : KernelFiles::list(drm)) {
    if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
    // The table holds 32-bit Hz, so 4294 MHz still fits while 4295 MHz gives the card no table.
    if (auto mhz = gpuMaxMHz(drm / name); mhz && *mhz * 1'000'000 <= UINT32_MAX)
      topology.frequencyTables.push_back({static_cast<uint32_t>(*mhz * 1'000'000)});
  }
  return topology;
}

}  // namespace vesk
