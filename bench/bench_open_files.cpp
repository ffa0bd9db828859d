// The open-files check over every process of this user, side by side with two plain C scans
// of /proc over the same processes: the narrow one (fd/*, cwd, root and exe) and one doing
// every read the check must do (three snapshots of status and stat, the descriptors, maps, and
// status and stat again after each maps). Target: the check costs at most 1.5 times the CPU of
// the plain scan doing the same reads.
//
// All report the CPU time of the measuring thread per pass. A pass of the check that is
// refused because processes started or ended meanwhile stops early and is retried: only whole
// passes are measured; "refused" counts the retries.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupActivity.h"

namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Stats every descriptor of one process, then its cwd, root and exe.
long stattedFiles(const char* pid) {
  long seen = 0;
  char path[64];
  struct stat st;
  snprintf(path, sizeof path, "/proc/%s/fd", pid);
  DIR* fds = opendir(path);
  if (!fds) return 0;
  struct dirent* fd;
  while ((fd = readdir(fds))) {
    if (fd->d_name[0] == '.') continue;
    if (fstatat(dirfd(fds), fd->d_name, &st, 0) == 0) ++seen;
  }
  closedir(fds);
  for (const char* link : {"cwd", "root", "exe"}) {
    snprintf(path, sizeof path, "/proc/%s/%s", pid, link);
    if (stat(path, &st) == 0) ++seen;
  }
  return seen;
}

// What a small C program would do: stat every descriptor, cwd, root and exe of every process.
long plainScan() {
  long seen = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  struct dirent* entry;
  while ((entry = readdir(proc))) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    seen += stattedFiles(entry->d_name);
  }
  closedir(proc);
  return seen;
}

// Reads a /proc file into `buffer` with plain read calls; its length, or -1. A file of one
// record (status, stat) comes whole in one read, as procps reads it.
long readAll(const char* path, char* buffer, long size, bool oneRead = false) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long used = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer + used, size - used);
    if (got <= 0) break;
    used += got;
    if (used == size || oneRead) break;
  }
  close(fd);
  return used;
}

// The uid line of status and the start time field of stat: what one snapshot reads of a process.
long readState(const char* pid, char* buffer, long size) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%s/status", pid);
  long length = readAll(path, buffer, size - 1, true);
  long seen = 0;
  if (length > 0) {
    buffer[length] = 0;
    seen += strstr(buffer, "\nUid:") ? 1 : 0;
  }
  snprintf(path, sizeof path, "/proc/%s/stat", pid);
  length = readAll(path, buffer, size - 1, true);
  if (length > 0) {
    buffer[length] = 0;
    const char* close = strrchr(buffer, ')');
    if (close) seen += strtoul(close + 2 + 2, nullptr, 10) & 1;
  }
  return seen;
}

// The same reads as the check, the way a small C program would do them: three snapshots of
// every process's status and stat, its descriptors, cwd, root and exe, its maps with the device
// and inode of each mapped file, and its status and stat again after the maps.
long sameReadsScan() {
  static char buffer[1 << 20];
  long seen = 0;
  std::vector<std::string> pids;
  for (int snapshot = 0; snapshot < 3; ++snapshot) {
    pids.clear();
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      pids.emplace_back(entry->d_name);
      seen += readState(entry->d_name, buffer, sizeof buffer);
    }
    closedir(proc);
    if (snapshot != 1) continue;
    for (const auto& pid : pids) seen += stattedFiles(pid.c_str());
    char path[64];
    for (const auto& pid : pids) {
      snprintf(path, sizeof path, "/proc/%s/maps", pid.c_str());
      const long length = readAll(path, buffer, sizeof buffer - 1);
      if (length < 0) continue;
      buffer[length] = 0;
      for (char* line = buffer; *line;) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        // start-end perms offset major:minor inode [path]
        char* at = line;
        const unsigned long start = strtoul(at, &at, 16);
        const unsigned long stop = strtoul(at + 1, &at, 16);
        at = strchr(at + 1, ' ');
        if (at) at = strchr(at + 1, ' ');
        if (at) {
          const unsigned major = static_cast<unsigned>(strtoul(at + 1, &at, 16));
          const unsigned minor = static_cast<unsigned>(strtoul(at + 1, &at, 16));
          const unsigned long inode = strtoul(at, nullptr, 10);
          if (inode != 0 && stop > start) seen += static_cast<long>(makedev(major, minor) ^ inode) & 1;
        }
        if (!end) break;
        line = end + 1;
      }
      seen += readState(pid.c_str(), buffer, sizeof buffer);
    }
  }
  return seen;
}

void SameReadsScan(benchmark::State& state) {
  for (auto _ : state) {
    const double start = threadSeconds();
    benchmark::DoNotOptimize(sameReadsScan());
    state.SetIterationTime(threadSeconds() - start);
  }
}

void PlainProcScan(benchmark::State& state) {
  for (auto _ : state) {
    const double start = threadSeconds();
    benchmark::DoNotOptimize(plainScan());
    state.SetIterationTime(threadSeconds() - start);
  }
}

// Processes whose mapped files this user may not read (in a container, its init run by the
// host): the check rightly refuses every pass while one lives, and the plain scan skips them.
std::set<std::int32_t> unreadableProcesses() {
  std::set<std::int32_t> result;
  DIR* proc = opendir("/proc");
  if (!proc) return result;
  char path[64];
  while (const dirent* entry = readdir(proc)) {
    const int pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    snprintf(path, sizeof path, "/proc/%d/maps", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    else if (errno == EACCES || errno == EPERM) result.insert(pid);
  }
  closedir(proc);
  return result;
}

// One attempt at a time (no retry inside), so a refused pass is seen and not measured.
void OpenFilesCheck(benchmark::State& state) {
  auto sources = vesk::CleanupActivity::OpenFilesSources::forUser(::geteuid(), 100000);
  const std::set<std::int32_t> skipped = unreadableProcesses();
  sources.inventory.processIDs = [listed = sources.inventory.processIDs, skipped] {
    auto ids = listed();
    if (ids) std::erase_if(*ids, [&](std::int32_t pid) { return skipped.contains(pid); });
    return ids;
  };
  long refused = 0;
  std::string failure;
  for (auto _ : state) {
    bool whole = false;
    for (int attempt = 0; attempt < 100 && !whole; ++attempt) {
      const double start = threadSeconds();
      const auto deadline = sources.now() + std::chrono::seconds(5);
      const auto pass = vesk::CleanupActivity::openFileAttempt(sources, deadline, 100000, {});
      const double used = threadSeconds() - start;
      whole = pass.identities.has_value();
      if (whole) {
        state.SetIterationTime(used);
      } else {
        ++refused;
        failure = std::string(vesk::rawValue(pass.failure)) + (pass.detail.empty() ? "" : " (" + pass.detail + ")");
      }
    }
    if (!whole) {
      state.SkipWithError(("no whole pass in 100 attempts: " + failure).c_str());
      break;
    }
  }
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["left out"] = static_cast<double>(skipped.size());
}

}  // namespace

// Alternating, so all three meet the same load.
BENCHMARK(PlainProcScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SameReadsScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(OpenFilesCheck)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlainProcScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SameReadsScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(OpenFilesCheck)->Unit(benchmark::kMillisecond)->UseManualTime();
