// The measurement worker's walk without pacing, next to `du -s -x` over the same tree, like with
// like: in every round each side runs once, in an order that turns from round to round, and the
// walk's CPU time (this thread's) is compared with du's (the child's, from wait4), wall time with
// wall time. The same walk in the detailed measurement's 20 ms slices (each proves the held
// folders at its start and end) runs in the rounds too, CPU against du's. Two trees: /usr, and a home of 200,000 files that the benchmark makes (and removes).
// Both should count the same allocated bytes (hard links once); du also counts the measured
// folder's own blocks and those of symbolic links, which the walk leaves out; both totals are
// printed. The walk reads at the idle I/O class; du is run under `ionice -c 3` to match.
//
//   bench_bench_storage_walk [ROUNDS] [TREE...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Storage/StorageMeasurementWorker.h"
#include "Platform/Clock.h"
#include "bench/LoadAverage.h"
#include "bench/Rounds.h"

extern char** environ;

using namespace vesk;

namespace {
namespace fs = std::filesystem;

struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
  std::uint64_t bytes = 0;
  std::int64_t entries = 0;
};

double ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Cost walk(const fs::path& tree, StorageMeasurementPace pace) {
  SystemClock clock;
  StorageMeasurementWorker::Limits limits;
  limits.maximumEntriesPerStep = 1 << 30;
  limits.stepBudget = std::chrono::hours(1);
  StorageMeasurementWorker worker([&clock] { return clock.continuous(); }, limits);
  rusage before{}, after{};
  ::getrusage(RUSAGE_THREAD, &before);
  const auto start = std::chrono::steady_clock::now();
  auto update = worker.begin("bench", {"tree", "tree", tree, std::nullopt}, clock.now(), {});
  while (!update.result) update = worker.step("bench", pace, clock.now(), {});
  Cost cost;
  cost.wallMs = since(start);
  ::getrusage(RUSAGE_THREAD, &after);
  cost.cpuMs = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
  // Symbolic links are reported and left out; anything else left out would make it unfair.
  const auto& row = *update.result;
  const bool whole = row.status == StorageOverviewStatus::complete ||
                     (row.status == StorageOverviewStatus::partial &&
                      row.partialReasons ==
                          StorageOverviewPartialReasons{StorageOverviewPartialReason::excludedLinkOrMount});
  if (!whole) throw std::runtime_error("the walk of " + tree.string() + " left out more than symbolic links");
  cost.bytes = row.allocatedBytes;
  cost.entries = row.entryCount;
  return cost;
}

Cost du(const fs::path& tree) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> arguments = {"/usr/bin/ionice", "-c", "3", "/usr/bin/du", "-s", "-x", "-B1", tree.string()};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("no du");
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Cost cost;
  cost.wallMs = since(start);
  cost.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);  // du's, with ionice's few instructions before it
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("du failed");
  cost.bytes = std::stoull(text);
  return cost;
}

// A home of `files` small files in folders of 100, ten folders to a level, the way a user's
// documents, projects and caches nest.
void makeHome(const fs::path& root, int files) {
  for (int i = 0; i < files; ++i) {
    const int folder = i / 100;
    const fs::path dir = root / ("p" + std::to_string(folder / 100)) / ("q" + std::to_string(folder / 10 % 10)) /
                         ("r" + std::to_string(folder % 10));
    if (i % 100 == 0) fs::create_directories(dir);
    const int fd = ::open((dir / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make the home");
    const std::string text(static_cast<std::size_t>(100 + i % 3000), 'x');
    if (::write(fd, text.data(), text.size()) < 0) throw std::runtime_error("cannot fill the home");
    ::close(fd);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = vesk::bench::rounds(argc, argv);
  std::vector<fs::path> trees;
  for (int i = 2; i < argc; ++i) trees.emplace_back(argv[i]);
  fs::path home;
  if (trees.empty()) {
    std::string pattern = (fs::temp_directory_path() / "vesk-bench-walk.XXXXXX").string();
    home = ::mkdtemp(pattern.data());
    makeHome(home, 200'000);
    trees = {"/usr", home};
  }
  int status = 0;
  vesk::bench::printLoad("at the start");
  for (const auto& tree : trees) {
    try {
      walk(tree, StorageMeasurementPace::unpaced), du(tree);  // warm the cache for both
      std::vector<double> cpuRatios, wallRatios, pacedRatios;
      std::printf("\n%s\n", tree.c_str());
      for (int round = 0; round < rounds; ++round) {
        // The order turns every round: walk, du, the paced walk; du, the paced walk, walk; ...
        Cost w, d, paced;
        for (int i = 0; i < 3; ++i) {
          switch ((i + round) % 3) {
            case 0: w = walk(tree, StorageMeasurementPace::unpaced); break;
            case 1: d = du(tree); break;
            default: paced = walk(tree, StorageMeasurementPace::normal); break;
          }
        }
        cpuRatios.push_back(w.cpuMs / d.cpuMs);
        wallRatios.push_back(w.wallMs / d.wallMs);
        pacedRatios.push_back(paced.cpuMs / d.cpuMs);
        double load[3] = {};
        ::getloadavg(load, 3);
        std::printf("round %d: walk CPU %.0f ms, wall %.0f ms; du CPU %.0f ms, wall %.0f ms; CPU %.2f×, wall %.2f×;"
                    " in 20 ms slices CPU %.0f ms, %.2f×; %lld entries, bytes walk %llu / du %llu; load %.1f\n",
                    round + 1, w.cpuMs, w.wallMs, d.cpuMs, d.wallMs, cpuRatios.back(), wallRatios.back(), paced.cpuMs,
                    pacedRatios.back(), static_cast<long long>(w.entries), static_cast<unsigned long long>(w.bytes),
                    static_cast<unsigned long long>(d.bytes), load[0]);
        std::fflush(stdout);
      }
      std::printf("walk / du, median of %d rounds: CPU %.2f×, wall %.2f×; in 20 ms slices CPU %.2f×\n", rounds,
                  median(cpuRatios), median(wallRatios), median(pacedRatios));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "bench_storage_walk: %s\n", error.what());
      status = 1;
    }
  }
  vesk::bench::printLoad("at the end");
  if (!home.empty()) {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  return status;
}
