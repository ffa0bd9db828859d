// One process-feed pass over every process, on a /proc tree of 300 processes and on this
// machine's /proc. Target: at most 15 ms of CPU time per pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "App/System/TopProcessesSampler.h"

namespace fs = std::filesystem;
using namespace vesk;

namespace {

// Makes the parent folders first, so callers can write a process's files in any order without
// creating its folder. An existing file is replaced, not appended to.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// 300 processes shaped like a desktop's: stat, statm, io, cmdline, a few descriptors, every
// tenth with a DRM client.
const fs::path& syntheticProc() {
  // The static's initializer runs once, on the first call, so all metrics of the synthetic
  // benchmark share one tree and building it is outside the timed loop.
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("vesk-bench-proc-" + std::to_string(::getpid()));
    // A leftover folder from an earlier process with the same pid has to go, because
    // create_symlink throws when the link already exists.
    fs::remove_all(dir);
    for (int pid = 100; pid < 400; ++pid) {
      const fs::path p = dir / std::to_string(pid);
      // User time and start time grow with the pid, so the processes differ: pid 100 gets 700 user
      // ticks and a start at tick 1100, while system time is 300 ticks for each.
      writeFile(p / "stat", std::to_string(pid) + " (worker-" + std::to_string(pid) +
                                ") S 1 100 100 0 -1 4194304 100 0 0 0 " + std::to_string(pid * 7) +
                                " 300 0 0 20 0 4 0 " + std::to_string(pid * 11) +
                                " 500000 1000 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n");
      writeFile(p / "statm", std::to_string(pid * 100) + " " + std::to_string(pid * 10) + " 300 10 0 900 0\n");
      writeFile(p / "io", "rchar: 5000\nwchar: 6000\nsyscr: 10\nsyscw: 11\nread_bytes: " + std::to_string(pid * 4096) +
                              "\nwrite_bytes: 8192\ncancelled_write_bytes: 0\n");
      // The explicit length keeps the NUL separators that cmdline uses: 15 characters, a NUL, 6
      // characters and a NUL make 23. Without it the string would end at the first NUL.
      writeFile(p / "cmdline", std::string("/usr/bin/worker\0--flag\0", 23));
      fs::create_directories(p / "fd");
      fs::create_directories(p / "fdinfo");
      for (int fd = 0; fd < 8; ++fd) {
        // Pids 100, 110 and so on to 390 match, which gives 30 DRM clients, each with one such
        // descriptor among its eight.
        const bool drm = pid % 10 == 0 && fd == 5;
        fs::create_symlink(drm ? "/dev/dri/renderD128" : "/dev/null", p / "fd" / std::to_string(fd));
        writeFile(p / "fdinfo" / std::to_string(fd),
                  drm ? "pos:\t0\ndrm-driver:\tamdgpu\ndrm-client-id:\t" + std::to_string(pid) +
                            "\ndrm-engine-gfx:\t1500000000 ns\ndrm-engine-compute:\t5000 ns\n"
                      : "pos:\t0\nflags:\t02\n");
      }
    }
    // The handler works the path out again from the pid instead of using root: it is registered
    // before root is fully initialized, so at exit it runs after root has been destroyed.
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("vesk-bench-proc-" + std::to_string(::getpid()))); });
    return dir;
  }();
  return root;
}

void pass(benchmark::State& state, const fs::path& root, SystemMetric metric) {
  auto captured = TopProcessesSampler::Dependencies::forThisMachine();
  captured.procRoot = root;
  captured.firstWindow = std::chrono::milliseconds(0);
  TopProcessesSampler sampler(captured);
  sampler.list(metric);  // the first pass takes the previous sample
  for (auto _ : state) benchmark::DoNotOptimize(sampler.list(metric));
}

// The metric travels as the benchmark's integer argument: metrics() casts it to int when
// registering, and this casts it back.
void BM_Synthetic300(benchmark::State& state) { pass(state, syntheticProc(), static_cast<SystemMetric>(state.range(0))); }
void BM_ThisMachine(benchmark::State& state) { pass(state, "/proc", static_cast<SystemMetric>(state.range(0))); }

void metrics(benchmark::internal::Benchmark* bench) {
  bench->ArgName("metric");
  for (const auto metric : {SystemMetric::cpu, SystemMetric::gpu, SystemMetric::memory, SystemMetric::disk})
    bench->Arg(static_cast<int>(metric));
  bench->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Synthetic300)->Apply(metrics);
BENCHMARK(BM_ThisMachine)->Apply(metrics);
