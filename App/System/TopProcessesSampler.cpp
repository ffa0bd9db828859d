/*
 * Builds ranked process lists from counters read under the proc root. Memory is a plain snapshot,
 * while processor, graphics and disk keep the counters and the time of their last call and turn
 * the difference into a rate, so the spacing of calls sets the averaging window. Each measured
 * list is ranked in full without names, then passes through named(), which looks names up only
 * until enough rows are filled. The temperature list is the processor list and shares its previous
 * sample.
 */
#include "App/System/TopProcessesSampler.h"

#include <limits>

#include "Core/System/TopProcessParser.h"
#include "Platform/StoppableSleep.h"
#include "Platform/System/SystemRoots.h"

namespace vesk {
namespace {

// Ranking must not cut the list: named() drops processes that have ended and fills their places
// from further down.
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

}  // namespace

TopProcessesSampler::Dependencies TopProcessesSampler::Dependencies::forThisMachine() {
  return {SystemRoots::forThisMachine().proc, std::make_shared<SystemClock>(), std::chrono::milliseconds(500),
          StoppableSleep::sleep};
}

TopProcessesSampler::TopProcessesSampler(Dependencies dependencies)
    : deps_(std::move(dependencies)), reader_(deps_.procRoot) {}

double TopProcessesSampler::secondsSince(std::chrono::nanoseconds before) const {
  return std::chrono::duration<double>(deps_.clock->continuous() - before).count();
}

// The stat is read even for a cached name: it shows that the process still exists, and a different
// start time reveals a reused pid, whose old name is then replaced.
std::optional<std::string> TopProcessesSampler::nameOf(pid_t pid) {
  const auto stat = reader_.stat(pid);
  if (!stat) return std::nullopt;  // gone meanwhile
  auto& entry = names_[pid];
  if (entry.name.empty() || entry.startTime != stat->startTime) {
    entry.startTime = stat->startTime;
    entry.name = stat->comm;
    // The kernel keeps 15 bytes of the name; the command line usually has all of it.
    if (entry.name.size() == 15) {
      // The longer name is taken only when it continues the short one, so a command line that says
      // something else does not replace it.
      if (const auto full = reader_.commandName(pid); full && full->starts_with(entry.name)) entry.name = *full;
    }
    if (entry.name.empty()) entry.name = std::to_string(pid);
  }
  return entry.name;
}

std::vector<ProcessUsage> TopProcessesSampler::named(std::vector<ProcessUsage> ranked) {
  std::vector<ProcessUsage> rows;
  for (auto& row : ranked) {
    if (rows.size() == kLimit) break;
    const auto name = nameOf(row.pid);
    if (!name) continue;
    row.name = *name;
    rows.push_back(std::move(row));
  }
  // Forget names of processes that no longer exist once the cache grows.
  if (names_.size() > 4096) names_.clear();
  return rows;
}

TopProcessesSampler::CPUSample TopProcessesSampler::cpuSample() {
  CPUSample sample;
  sample.at = deps_.clock->continuous();
  for (const pid_t pid : reader_.pids()) {
    // A process that ended after the pids were listed has no stat and is left out.
    if (const auto stat = reader_.stat(pid)) sample.ticks[pid] = {stat->startTime, stat->cpuTicks};
  }
  return sample;
}

std::vector<ProcessUsage> TopProcessesSampler::cpu(std::stop_token stop) {
  if (!previousCPU_) {
    previousCPU_ = cpuSample();
    deps_.sleep(deps_.firstWindow, stop);
    // The first sample stays stored, so the next call measures from it without sleeping again.
    if (stop.stop_requested()) return {};
  }
  auto current = cpuSample();
  const double interval = secondsSince(previousCPU_->at);
  std::vector<ProcessUsage> rows;
  // Guards the division below: with no time passed there is no rate, and the list is empty.
  if (interval > 0) {
    const double ticksPerSecond = static_cast<double>(ProcReader::clockTicksPerSecond());
    for (const auto& [pid, now] : current.ticks) {
      const auto before = previousCPU_->ticks.find(pid);
      // A new process, or a reused pid, has no usable previous sample.
      if (before == previousCPU_->ticks.end() || before->second.first != now.first || now.second < before->second.second) continue;
      // With 100 ticks per second, 50 more ticks over 0.5 s are 0.5 s of processor time, so 100 %.
      // A process busy on several processors goes above 100.
      const double percent = static_cast<double>(now.second - before->second.second) / ticksPerSecond / interval * 100.0;
      rows.push_back({pid, {}, percent, std::nullopt});
    }
  }
  previousCPU_ = std::move(current);
  TopProcessParser::rank(rows, false, kUnlimited);
  return named(std::move(rows));
}

std::vector<ProcessUsage> TopProcessesSampler::memory() {
  std::vector<ProcessUsage> rows;
  for (const pid_t pid : reader_.pids()) {
    // Processes without resident memory, such as kernel threads, are left out.
    if (const auto bytes = reader_.residentBytes(pid); bytes && *bytes > 0) {
      rows.push_back({pid, {}, static_cast<double>(*bytes), std::nullopt});
    }
  }
  TopProcessParser::rank(rows, false, kUnlimited);
  return named(std::move(rows));
}

std::vector<ProcessUsage> TopProcessesSampler::network() { return {}; }

// Finding a process's DRM descriptors is separate from reading their engine time, so the
// descriptors are remembered between passes and only the times are read for each process that has
// some.
std::vector<ProcessUsage> TopProcessesSampler::gpu() {
  const auto now = deps_.clock->continuous();
  std::map<std::int32_t, TopProcessParser::NamedTime> current;
  std::map<std::int32_t, std::vector<int>> descriptors;
  constexpr unsigned kRescanSlices = 5;
  ++gpuPass_;
  for (const pid_t pid : reader_.pids()) {
    const auto known = drmDescriptors_.find(pid);
    auto& fds = descriptors[pid];
    // The pid picks the pass: 1234 % 5 is 4, so that process is rescanned when gpuPass_ % 5 is 4
    // and uses its remembered list in between.
    if (known == drmDescriptors_.end() || static_cast<unsigned>(pid) % kRescanSlices == gpuPass_ % kRescanSlices) {
      fds = reader_.drmDescriptors(pid);
    } else {
      // Moving out of the old map is fine because the whole map is replaced after the loop.
      fds = std::move(known->second);
    }
    // The empty list stays in the map, which marks the process as known and spares it a scan until
    // its turn.
    if (fds.empty()) continue;
    if (const auto ns = reader_.drmEngineNanoseconds(pid, fds)) {
      current[pid] = {{}, *ns};
    } else {
      descriptors.erase(pid);  // closed meanwhile: scan it afresh next pass
    }
  }
  // Only pids seen in this pass are carried over, so ended processes drop out.
  drmDescriptors_ = std::move(descriptors);
  std::vector<ProcessUsage> rows;
  if (previousGPU_) rows = TopProcessParser::gpu(previousGPU_->second, current, secondsSince(previousGPU_->first), kUnlimited);
  std::map<std::int32_t, std::uint64_t> times;
  for (const auto& [pid, sample] : current) times[pid] = sample.nanoseconds;
  previousGPU_ = {now, std::move(times)};
  return named(std::move(rows));
}

std::vector<ProcessUsage> TopProcessesSampler::disk() {
  const auto now = deps_.clock->continuous();
  std::map<std::int32_t, TopProcessParser::NamedIO> current;
  for (const pid_t pid : reader_.pids()) {
    // Processes whose counters cannot be read are skipped and never reach the list.
    if (const auto io = reader_.io(pid)) current[pid] = {{}, io->read, io->written};
  }
  std::vector<ProcessUsage> rows;
  if (previousDisk_) rows = TopProcessParser::diskIO(previousDisk_->second, current, secondsSince(previousDisk_->first), kUnlimited);
  std::map<std::int32_t, TopProcessParser::IOCounters> counters;
  for (const auto& [pid, io] : current) counters[pid] = {io.read, io.written};
  previousDisk_ = {now, std::move(counters)};
  return named(std::move(rows));
}

// Only the processor list takes the stop token, since it is the only one that sleeps.
std::vector<ProcessUsage> TopProcessesSampler::list(SystemMetric metric, std::stop_token stop) {
  switch (metric) {
    case SystemMetric::cpu:
    case SystemMetric::temperature: return cpu(stop);
    case SystemMetric::gpu: return gpu();
    case SystemMetric::memory: return memory();
    case SystemMetric::disk: return disk();
    case SystemMetric::network: return network();
  }
  return {};
}

}  // namespace vesk
