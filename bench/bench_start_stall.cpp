// The longest stall of the app's main thread in its first seconds, with 10 and with 20,000
// session records (half Claude's, half Codex's) in the shared container. Every run is a child
// process of its own: a private HOME and data folder, the offscreen platform, a session bus of
// its own when dbus-run-session is there. The launch (building the app, its first tray items) is
// timed by itself, and a 2 ms timer on the main thread measures the longest gap between its ticks
// outside the launch until the end of the run; the run's CPU time (all of its threads, from the
// app's creation to the end) is its start's cost. The two counts alternate; the report gives
// medians and ranges, the ratio of the CPU times round by round, and the load average.
//
//   bench_bench_start_stall [ROUNDS] [SECONDS]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "Core/Sessions/SessionStore.h"
#include "Platform/Defaults.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Scheduler.h"
#include "bench/LoadAverage.h"
#include "bench/Rounds.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

double cpuMs(const rusage& usage) {
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void writeRecords(int count) {
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < count; ++i) {
    vesk::AgentSession session;
    session.provider = i % 2 == 0 ? vesk::Provider::claude : vesk::Provider::codex;
    session.sessionID = "bench-" + std::to_string(i);
    session.project = "project-" + std::to_string(i % 50);
    session.state = i % 3 == 0 ? vesk::AgentSession::State::done : vesk::AgentSession::State::running;
    session.updatedAt = now - std::chrono::seconds(i % 7200);
    session.turnStartedAt = session.updatedAt;
    vesk::SessionStore::apply(vesk::SessionTransition::upsert(session), session.provider, session.sessionID);
  }
}

// A private HOME, data, runtime and the rest for one run, set before its bus starts, so nothing the
// bus activates (the keyring) sees the real ones either.
fs::path makeSandbox() {
  std::string pattern = (fs::temp_directory_path() / "vesk-bench-start.XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  for (const char* folder : {"home", "data", "cache", "config", "state", "runtime"}) fs::create_directories(root / folder);
  fs::permissions(root / "runtime", fs::perms::owner_all);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return root;
}

// One run in the sandbox its parent made: prints "<longest stall ms> <when, ms after start>
// <launch ms>".
int child(int records, int seconds) {
  writeRecords(records);
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);  // making the records is not the app's start

  int argc = 1;
  char name[] = "vesk";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QElapsedTimer clock;
  clock.start();
  // The launch itself (building the app and its first tray items) is timed on its own; the probe
  // reports the longest gap between its ticks outside it.
  qint64 launchStart = -1, launchEnd = -1;
  qint64 last = 0, longest = 0, longestAt = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(2);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const bool spansLaunch = launchStart >= last && launchStart < now;
    const qint64 gap = spansLaunch ? (launchStart - last) + (now - launchEnd) : now - last;
    if (gap > longest) {
      longest = gap;
      longestAt = last;
    }
    last = now;
  });
  probe.start();
  std::unique_ptr<vesk::AppDelegate> delegate;
  vesk::MainThread::post([&] {
    launchStart = clock.nsecsElapsed();
    // As the program's entry point builds it; the sandbox always has a shared container.
    delegate = std::make_unique<vesk::AppDelegate>(vesk::AppEnvironment::forThisMachine(
        vesk::Defaults::standard(), &vesk::Defaults::shared(), vesk::Scheduler::main()));
    delegate->applicationDidFinishLaunching();
    launchEnd = clock.nsecsElapsed();
  });
  QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::quit(); });
  app.exec();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);  // every thread of the app, the workers that read the records too
  std::printf("%.1f %.1f %.1f %.1f\n", static_cast<double>(longest) / 1e6, static_cast<double>(longestAt) / 1e6,
              static_cast<double>(launchEnd - launchStart) / 1e6, cpuMs(after) - cpuMs(before));
  std::fflush(stdout);
  ::_exit(0);  // the measurement is taken; the app's shutdown is not part of it
}

struct Run {
  double stallMs = 0;
  double atMs = 0;
  double launchMs = 0;
  double cpuMs = 0;
};

Run spawnChild(const std::string& self, int records, int seconds) {
  const fs::path root = makeSandbox();
  const std::string count = std::to_string(records), span = std::to_string(seconds);
  std::vector<std::string> arguments;
  if (::access("/usr/bin/dbus-run-session", X_OK) == 0) arguments = {"/usr/bin/dbus-run-session", "--"};
  for (const auto& argument : {self, std::string("--child"), count, span}) arguments.push_back(argument);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  posix_spawn_file_actions_addopen(&actions, 2, (root / "run.log").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start the run");
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Run run;
  const bool measured =
      std::sscanf(output.c_str(), "%lf %lf %lf %lf", &run.stallMs, &run.atMs, &run.launchMs, &run.cpuMs) == 4;
  std::string log;
  if (!measured) {
    std::ifstream file(root / "run.log");
    log.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  if (!measured) throw std::runtime_error("the run printed no figure:\n" + log);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(std::atoi(argv[2]), std::atoi(argv[3]));
  const int rounds = vesk::bench::rounds(argc, argv);
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const int counts[] = {10, 20000};
  std::vector<Run> runs[2];
  vesk::bench::printLoad("at the start");
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < 2; ++i) {
      const int which = (i + round) % 2;
      runs[which].push_back(spawnChild(self, counts[which], seconds));
      const Run& run = runs[which].back();
      double load[3] = {};
      ::getloadavg(load, 3);
      std::printf("round %d, %5d records: launch %.1f ms; longest stall after it %.1f ms at %.0f ms; CPU %.0f ms;"
                  " load %.1f\n",
                  round + 1, counts[which], run.launchMs, run.stallMs, run.atMs, run.cpuMs, load[0]);
      std::fflush(stdout);
    }
  }
  auto summary = [](const std::vector<Run>& list, double Run::*field) {
    std::vector<double> values;
    for (const auto& run : list) values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.1f ms (%.1f–%.1f)", values[values.size() / 2], values.front(),
                  values.back());
    return std::string(text);
  };
  for (int which = 0; which < 2; ++which) {
    std::printf("%5d records: launch %s; longest main-thread stall after it %s; CPU of the run %s\n", counts[which],
                summary(runs[which], &Run::launchMs).c_str(), summary(runs[which], &Run::stallMs).c_str(),
                summary(runs[which], &Run::cpuMs).c_str());
  }
  // The rounds alternate, so each pair of runs met about the same load.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(runs[0].size(), runs[1].size()); ++i)
    ratios.push_back(runs[1][i].cpuMs / runs[0][i].cpuMs);
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty())
    std::printf("CPU with 20,000 records / with 10, per round: median %.2f× (%.2f–%.2f)\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back());
  vesk::bench::printLoad("at the end");
  return 0;
}
