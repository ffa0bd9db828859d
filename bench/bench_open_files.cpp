// The open-files check over every process of this user, side by side with two plain C scans
// of /proc over the same processes: the narrow one (fd/*, cwd, root and exe), which is the
// target's measure (the check costs at most 1.5 times its CPU), and the narrow one plus every
// process's maps, the floor for any check that also takes the mapped files.
//
// All report the CPU time of the measuring thread per pass. A pass of the check that is
// refused because processes started or ended meanwhile stops early and is retried: only whole
// passes are measured; "refused" counts the retries.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupActivity.h"
#include "Platform/Cleanup/CleanupProcessReader.h"

namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Stats every descriptor of one process, then its cwd, root and exe.
long stattedFiles(const char* pid) {
  long seen = 0;
  char path[320];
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

// The narrow scan plus every process's maps, read whole: the least a check that also takes the
// mapped files must read, so the gap between this line and the narrow one is what maps costs.
long plainScanWithMaps() {
  static char buffer[1 << 20];
  long seen = plainScan();
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  char path[320];
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    snprintf(path, sizeof path, "/proc/%s/maps", entry->d_name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
      for (ssize_t at = 0; at < got; ++at) seen += buffer[at] == '\n';
    close(fd);
  }
  closedir(proc);
  return seen;
}

// A copy of this program that runs `threads` idle threads until `input` reaches its end, as a
// desktop's browsers and editors do; the write end `writer` is only the parent's.
pid_t threadedProcess(int input, int writer, long threads) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(writer);
  for (long made = 1; made < threads; ++made) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* {
          for (;;) pause();
        }, nullptr) != 0)
      break;
  }
  char byte;
  for (;;) {
    const ssize_t got = read(input, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) _exit(0);
  }
}

long threadCount(pid_t pid) {
  char path[64];
  struct stat st;
  snprintf(path, sizeof path, "/proc/%d/task", pid);
  // The kernel counts a process's threads in its task folder's link count, plus two.
  return stat(path, &st) == 0 ? static_cast<long>(st.st_nlink) - 2 : 0;
}

// Idle processes of this user until the user has `total`, as a desktop session has, when the
// machine runs fewer: `threaded` of them with `threads` threads each (a desktop's 290 processes
// run some 1,500 threads), the rest cat reading a pipe that only this program can write. They
// end with this program, however it ends. VESK_BENCH_PROCESSES sets the total (290 by default),
// VESK_BENCH_THREADED the number of threaded ones (40) and VESK_BENCH_THREADS their threads (30).
class IdleProcesses {
 public:
  IdleProcesses() {
    const char* wanted = getenv("VESK_BENCH_PROCESSES");
    const long total = wanted ? atol(wanted) : 290;
    const char* threadedWanted = getenv("VESK_BENCH_THREADED");
    const char* threadsWanted = getenv("VESK_BENCH_THREADS");
    const long threaded = threadedWanted ? atol(threadedWanted) : 40;
    const long threads = threadsWanted ? atol(threadsWanted) : 30;
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto listed = vesk::CleanupProcessReader().processIDs(::geteuid());
    long have = listed ? static_cast<long>(listed->size()) : total;
    for (long made = 0; made < threaded && have < total; ++made, ++have) {
      const pid_t pid = threadedProcess(input[0], input[1], threads);
      if (pid < 0) break;
      threadedPids_.push_back(pid);
    }
    for (; have < total; ++have) {
      pid_t pid = -1;
      const char* argv[] = {"cat", nullptr};
      if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ) != 0) break;
      pids_.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    writer_ = input[1];
    // Measured only once each runs cat itself, not the copy of this program it started as.
    char path[64], target[4096];
    for (const pid_t pid : pids_) {
      snprintf(path, sizeof path, "/proc/%d/exe", pid);
      for (;;) {
        const ssize_t length = readlink(path, target, sizeof target - 1);
        if (length < 0) break;
        target[length] = 0;
        if (strcmp(strrchr(target, '/') ? strrchr(target, '/') + 1 : target, "cat") == 0) break;
        sched_yield();
      }
    }
    for (const pid_t pid : threadedPids_)
      while (threadCount(pid) < threads) sched_yield();
  }
  ~IdleProcesses() {
    if (writer_ >= 0) close(writer_);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    for (const pid_t pid : threadedPids_) waitpid(pid, nullptr, 0);
  }
  long started() const { return static_cast<long>(pids_.size() + threadedPids_.size()); }

 private:
  std::vector<pid_t> pids_;
  std::vector<pid_t> threadedPids_;
  int writer_ = -1;
};

const IdleProcesses& idle() {
  static const IdleProcesses instance;
  return instance;
}

void PlainScanWithMaps(benchmark::State& state) {
  idle();
  for (auto _ : state) {
    const double start = threadSeconds();
    benchmark::DoNotOptimize(plainScanWithMaps());
    state.SetIterationTime(threadSeconds() - start);
  }
}

void PlainProcScan(benchmark::State& state) {
  const auto listed = vesk::CleanupProcessReader().processIDs(::geteuid());
  long threads = 0;
  for (const auto pid : *listed) threads += threadCount(pid);
  state.counters["processes"] = static_cast<double>(listed->size());
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["started"] = static_cast<double>(idle().started());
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
  char path[320];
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

// One attempt at a time (no retry inside), so a refused pass is seen and not measured. Every
// attempt starts from new sources, as every check of the application does.
void OpenFilesCheck(benchmark::State& state) {
  idle();
  const std::set<std::int32_t> skipped = unreadableProcesses();
  const auto sourcesFor = [&] {
    auto sources = vesk::CleanupActivity::OpenFilesSources::forUser(::geteuid(), 100000);
    sources.inventory.processIDs = [listed = sources.inventory.processIDs, skipped] {
      auto ids = listed();
      if (ids) std::erase_if(*ids, [&](std::int32_t pid) { return skipped.contains(pid); });
      return ids;
    };
    return sources;
  };
  long refused = 0;
  std::string failure;
  for (auto _ : state) {
    bool whole = false;
    for (int attempt = 0; attempt < 100 && !whole; ++attempt) {
      const double start = threadSeconds();
      const auto sources = sourcesFor();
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
BENCHMARK(PlainScanWithMaps)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(OpenFilesCheck)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlainProcScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlainScanWithMaps)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(OpenFilesCheck)->Unit(benchmark::kMillisecond)->UseManualTime();
