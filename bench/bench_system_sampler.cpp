// Cost of sampling this machine: one sample with every source, and one minute of the menu bar
// with all six metrics enabled (30 samples, 2 s apart, no detail open).
#include <benchmark/benchmark.h>

#include <thread>

#include "App/System/SystemMonitor.h"
#include "App/System/SystemSampler.h"

using namespace vesk;

static void BM_SampleEverything(benchmark::State& state) {
  auto sampler = SystemSampler::forThisMachine();
  sampler->sample(SampleRequest{SampleRequest::all});
  for (auto _ : state) benchmark::DoNotOptimize(sampler->sample(SampleRequest{SampleRequest::all}));
}
BENCHMARK(BM_SampleEverything)->Unit(benchmark::kMicrosecond);

static SampleRequest menuBarRequest() {
  SampleRequest request;
  for (SystemMetric metric : allSystemMetrics) request |= SystemMonitor::menuBarBits(metric);
  return request;
}

static void BM_MenuBarTick(benchmark::State& state) {
  auto sampler = SystemSampler::forThisMachine();
  SampleRequest request = menuBarRequest();
  sampler->sample(request);
  for (auto _ : state) benchmark::DoNotOptimize(sampler->sample(request));
}
BENCHMARK(BM_MenuBarTick)->Unit(benchmark::kMicrosecond);

// Real time: 30 ticks over 60 seconds; the CPU time reported is the minute's cost. Run
// with --benchmark_filter=MenuBarMinute beside `top -b -d 2` (scripts in bench/compare-with-top.sh).
static void BM_MenuBarMinute(benchmark::State& state) {
  auto sampler = SystemSampler::forThisMachine();
  SampleRequest request = menuBarRequest();
  for (auto _ : state) {
    for (int tick = 0; tick < 30; ++tick) {
      benchmark::DoNotOptimize(sampler->sample(request));
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
  }
}
BENCHMARK(BM_MenuBarMinute)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
