// The measurement worker's walk of /usr without pacing, next to `du -s -x` over the same tree.
// Target: the walk takes no longer than du and counts the same allocated bytes (hard links
// once). du also counts the measured folder's own blocks and those of symbolic links, which
// the walk leaves out; the counters show both totals.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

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

void duSummary(benchmark::State& state) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    const auto output = ProcessRunner::run("/usr/bin/du", {"-s", "-x", "-B1", kTree});
    if (output.status != 0) state.SkipWithError("du failed");
    bytes = std::stoull(output.text().value_or("0"));
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

// Alternating, so both meet the same cache state.
BENCHMARK(duSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(walkUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(duSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(walkUnpaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
