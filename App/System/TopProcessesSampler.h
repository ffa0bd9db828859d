#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Core/System/ProcessUsage.h"
#include "Core/System/SystemMetric.h"
#include "Core/System/TopProcessParser.h"
#include "Platform/Clock.h"
#include "Platform/System/ProcReader.h"

namespace vesk {

// Measures the heaviest processes of one metric from /proc. Rates (processor, graphics, disk)
// come from the difference to the previous call, so the sampler keeps those samples; names
// are cached per process (pid + start time) because they never change. Not thread-safe: one
// sampler belongs to one serial queue. Every list holds at most `kLimit` rows.
class TopProcessesSampler {
 public:
  static constexpr std::size_t kLimit = 8;
  // The most rows a list of `metric` can hold: none for network (see network()).
  static std::size_t limit(SystemMetric metric) { return metric == SystemMetric::network ? 0 : kLimit; }
  using Sleep = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

  struct Dependencies {
    std::filesystem::path procRoot;
    std::shared_ptr<const Clock> clock;
    // The processor list needs two samples; the first call takes them this far apart.
    std::chrono::milliseconds firstWindow{500};
    Sleep sleep;

    // /proc, the system clock and a real sleep that a stop request cuts short.
    static Dependencies forThisMachine();
  };

  explicit TopProcessesSampler(Dependencies dependencies);

  // Processor share in percent of one processor over the interval.
  std::vector<ProcessUsage> cpu(std::stop_token stop = {});
  // Resident memory in bytes.
  std::vector<ProcessUsage> memory();
  // Per-process network traffic needs privileges Linux does not give us: always empty.
  std::vector<ProcessUsage> network();
  // DRM engine time in percent of the interval; empty on the first call.
  std::vector<ProcessUsage> gpu();
  // Storage bytes read / written per second of the readable processes; empty on the first call.
  std::vector<ProcessUsage> disk();

  // The list the detail of `metric` shows (temperature shows the processor list).
  std::vector<ProcessUsage> list(SystemMetric metric, std::stop_token stop = {});

 private:
  struct Named {
    std::uint64_t startTime = 0;
    std::string name;
  };
  struct CPUSample {
    std::chrono::nanoseconds at{};
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> ticks;  // pid -> (start, ticks)
  };
  CPUSample cpuSample();
  // Names the leading rows (ranked, possibly unnamed) and keeps the first kLimit whose
  // process still exists.
  std::vector<ProcessUsage> named(std::vector<ProcessUsage> ranked);
  std::optional<std::string> nameOf(pid_t pid);
  double secondsSince(std::chrono::nanoseconds before) const;

  Dependencies deps_;
  ProcReader reader_;
  std::map<std::int32_t, Named> names_;
  std::optional<CPUSample> previousCPU_;
  std::optional<std::pair<std::chrono::nanoseconds, std::map<std::int32_t, std::uint64_t>>> previousGPU_;
  // DRM descriptors per process: each pass rescans a fifth of the processes (and new ones),
  // so a process that starts using the GPU shows up within five passes.
  std::map<std::int32_t, std::vector<int>> drmDescriptors_;
  unsigned gpuPass_ = 0;
  std::optional<std::pair<std::chrono::nanoseconds, std::map<std::int32_t, TopProcessParser::IOCounters>>> previousDisk_;
};

}  // namespace vesk
