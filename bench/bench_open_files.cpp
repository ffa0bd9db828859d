// The open-files check over every process of this user against a plain C scan of /proc/*/fd
// plus cwd, root and exe over the same processes. Target: at most 1.5 times the plain scan's CPU.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Cleanup/CleanupActivity.h"

namespace {

// What a small C program would do: stat every descriptor, cwd, root and exe of every process.
long plainScan() {
  long seen = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  struct dirent* entry;
  char path[64];
  struct stat st;
  while ((entry = readdir(proc))) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    snprintf(path, sizeof path, "/proc/%s/fd", entry->d_name);
    DIR* fds = opendir(path);
    if (!fds) continue;
    struct dirent* fd;
    while ((fd = readdir(fds))) {
      if (fd->d_name[0] == '.') continue;
      if (fstatat(dirfd(fds), fd->d_name, &st, 0) == 0) ++seen;
    }
    closedir(fds);
    for (const char* link : {"cwd", "root", "exe"}) {
      snprintf(path, sizeof path, "/proc/%s/%s", entry->d_name, link);
      if (stat(path, &st) == 0) ++seen;
    }
  }
  closedir(proc);
  return seen;
}

void PlainProcScan(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainScan());
}

// One attempt (no retry), so a process starting meanwhile does not double the cost measured.
void OpenFilesCheck(benchmark::State& state) {
  const auto sources = vesk::CleanupActivity::OpenFilesSources::forUser(::geteuid(), 100000);
  for (auto _ : state) {
    const auto deadline = sources.now() + std::chrono::seconds(5);
    benchmark::DoNotOptimize(vesk::CleanupActivity::openFileAttempt(sources, deadline, 100000, {}));
  }
}

}  // namespace

BENCHMARK(PlainProcScan)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenFilesCheck)->Unit(benchmark::kMillisecond);
