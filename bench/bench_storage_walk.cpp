// The measurement worker's walk of /usr without pacing, next to `du -s -x` over the same tree.
// Target: the walk takes no longer than du and counts the same allocated bytes (hard links
// once). du also counts the measured folder's own blocks and those of symbolic links, which
// the walk leaves out; the counters show both totals.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/Storage/StorageMeasurementWorker.h"
#include "Platform/Clock.h"
#include "Platform/ProcessRunner.h"

using namespace vesk;

namespace {

const char* const kTree = "/usr";

void walkUnpaced(benchmark::State& state) {
  SystemClock clock;
  uint64_t bytes = 0;
  int64_t entries = 0;
  for (auto _ : state) {
    StorageMeasurementWorker::Limits limits;
    limits.maximumEntriesPerStep = 1 << 30;
    limits.stepBudget = std::chrono::hours(1);
    StorageMeasurementWorker worker([&clock] { return clock.continuous(); }, limits);
    auto update = worker.begin("bench", {"usr", "usr", kTree, std::nullopt}, clock.now(), {});
    while (!update.result) update = worker.step("bench", StorageMeasurementPace::normal, clock.now(), {});
    bytes = update.result->allocatedBytes;
    entries = update.result->entryCount;
    // /usr holds symbolic links, which the walk reports and leaves out; anything else left out
    // would make the comparison unfair.
    const auto& row = *update.result;
    const bool whole = row.status == StorageOverviewStatus::complete ||
                       (row.status == StorageOverviewStatus::partial &&
                        row.partialReasons == StorageOverviewPartialReasons{StorageOverviewPartialReason::excludedLinkOrMount});
    if (!whole) state.SkipWithError("the walk left out more than symbolic links");
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["entries"] = static_cast<double>(entries);
}

double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// du's own CPU time is in the "du_cpu" counter (per run, in seconds): the CPU column is this
// process's, which only waits. The walk reads at the idle I/O class; with the second argument
// du does too (ionice -c 3), so on a machine whose disk is busy both wait alike.
void duSummary(benchmark::State& state) {
  uint64_t bytes = 0;
  const double cpuBefore = childrenCpuSeconds();
  const bool idle = state.range(0) != 0;
  const std::string program = idle ? "/usr/bin/ionice" : "/usr/bin/du";
  std::vector<std::string> arguments = {"-s", "-x", "-B1", kTree};
  if (idle) arguments.insert(arguments.begin(), {"-c", "3", "/usr/bin/du"});
  for (auto _ : state) {
    const auto output = ProcessRunner::run(program, arguments);
    if (output.status != 0) state.SkipWithError("du failed");
    bytes = std::stoull(output.text().value_or("0"));
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["du_cpu"] = (childrenCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}

}  // namespace

// Alternating, so all meet the same cache state. duSummary/0 is plain du, duSummary/1 du at
// the idle I/O class.
BENCHMARK(duSummary)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(walkUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(duSummary)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(duSummary)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(walkUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
