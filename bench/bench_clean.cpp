// The cleanup's scan and move to the Trash side by side with `gio trash` and trash-cli's
// `trash-put` on identical items: a folder of 10,000 small files and one 1 GB file. Every
// contender is a program started for the one item, start-up included: Vesk's side is this
// benchmark started again with `--clean`, which loads the app's libraries, scans and cleans. Every
// round builds one item per contender and times them in turn (the order rotates); it reports
// medians and ranges of wall and CPU time (the child's, from wait4), and the load average. "vesk,
// no open-files proofs" is the same scan and move with the open-files check answering at once,
// to show what the rest costs; "beside a hidden process" runs while a process of the user hides
// its files (as ssh-agent does), so each file of the item moves under a lease.
//
// The open-files check looks at every process of the user. Run as root (a build machine), the
// benchmark gives up root for an unprivileged user of its own (nobody) and tops that user up with
// idle processes to 290, about a desktop session's count, so the check sees a desktop's work and
// not the machine's builds starting and ending.
//
//   bench_bench_clean [ROUNDS]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Cleanup/MoveLock.h"
#include "Core/Cleanup/CleanupService.h"
#include "bench/LoadAverage.h"
#include "bench/Rounds.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace vesk;

struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
};

double cpuMs(const rusage& usage) {
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void writeFile(const fs::path& path, std::size_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  if (bytes <= 4096) {
    std::string text(bytes, 'x');
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("write");
  } else if (::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) != 0) {
    throw std::runtime_error("fallocate " + path.string());
  }
  ::close(fd);
}

// One item: a folder of `files` files of 100 bytes, or one file of `bytes`.
void makeItem(const fs::path& path, int files, std::size_t bytes) {
  if (files == 0) return writeFile(path, bytes);
  fs::create_directory(path);
  for (int i = 0; i < files; ++i) writeFile(path / ("file-" + std::to_string(i) + ".tmp"), 100);
}

Cost runTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + arguments[0]);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Cost cost{secondsSince(start), cpuMs(usage)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(arguments[0] + " failed");
  return cost;
}

// Scan and clean, the way the cleanup window runs them, a month from now so the fresh item
// counts as old: the body of the child process that stands for Vesk (exit status 0 when moved).
int cleanInThisProcess(const fs::path& item, bool openFilesProofs) {
  CleanupService service = CleanupService::forThisMachine(std::make_shared<MoveLock>());
  if (!openFilesProofs) service.openFiles = [](std::stop_token) { return CleanupOpenFiles(CleanupService::Identities{}); };
  const Dates::Date later = std::chrono::system_clock::now() + std::chrono::hours(24 * 31);
  const CleanupScan scan = service.scan(later);
  std::set<Uuid> ids;
  for (const auto& candidate : scan.candidates)
    if (candidate.url == item) ids.insert(candidate.id);
  const CleanupResult result = service.clean(scan, ids, later);
  if (result.outcomes.size() != 1 || result.outcomes[0].status != CleanupOutcome::Status::moved) {
    std::string why = std::to_string(scan.candidates.size()) + " candidates";
    for (const auto& notice : scan.notices) why += "; " + notice;
    for (const auto& outcome : result.outcomes) why += "; " + outcome.detail;
    std::fprintf(stderr, "vesk did not move the item: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

// Vesk's side started as a program, as the others are: this benchmark again, which loads the same
// libraries as the app, scans and cleans, and ends; its start-up is paid like theirs.
Cost runVesk(const fs::path& item, bool openFilesProofs) {
  static const std::string self = fs::canonical("/proc/self/exe").string();
  return runTool({self, "--clean", item.string(), openFilesProofs ? "proofs" : "no-proofs"});
}

// A process of the user that hides its files from /proc, as ssh-agent or a password manager does:
// while it runs, every file of an item moves only under a lease.
class HiddenProcess {
 public:
  HiddenProcess() {
    int hidden[2];
    if (::pipe(hidden) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_DUMPABLE, 0);
      ::close(hidden[1]);  // hidden from here on
      for (;;) ::pause();
    }
    ::close(hidden[1]);
    char byte;
    while (::read(hidden[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(hidden[0]);
  }
  ~HiddenProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

struct Contender {
  std::string name;
  std::function<Cost(const fs::path& item)> run;
  std::vector<Cost> costs;
};

void report(const std::string& title, std::vector<Contender>& contenders) {
  auto stats = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%8.1f (%.1f–%.1f)", values[values.size() / 2], values.front(), values.back());
    return std::string(text);
  };
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("\n%s\n%-30s %-26s %-26s %-22s %s\n", title.c_str(), "", "wall ms, median (range)",
              "CPU ms, median (range)", "wall / trash-put, gio", "CPU / trash-put, gio");
  std::vector<double> putWall, gioWall, putCpu, gioCpu;
  for (const auto& c : contenders)
    for (const auto& cost : c.costs) {
      if (c.name == "trash-put") putWall.push_back(cost.wallMs), putCpu.push_back(cost.cpuMs);
      if (c.name == "gio trash") gioWall.push_back(cost.wallMs), gioCpu.push_back(cost.cpuMs);
    }
  for (const auto& c : contenders) {
    std::vector<double> wall, cpu;
    for (const auto& cost : c.costs) {
      wall.push_back(cost.wallMs);
      cpu.push_back(cost.cpuMs);
    }
    std::printf("%-30s %-26s %-26s %.2f×, %.2f×%-10s %.2f×, %.2f×\n", c.name.c_str(), stats(wall).c_str(),
                stats(cpu).c_str(), median(wall) / median(putWall), median(wall) / median(gioWall), "",
                median(cpu) / median(putCpu), median(cpu) / median(gioCpu));
  }
}

constexpr uid_t kUnprivileged = 65534;
constexpr int kDesktopProcesses = 290;

// Gives up root for kUnprivileged and starts its idle processes; their ids, to end them later.
std::vector<pid_t> becomeDesktopUser(const fs::path& root) {
  std::vector<pid_t> idle;
  if (::geteuid() != 0) return idle;
  for (const auto& entry : fs::recursive_directory_iterator(root)) ::lchown(entry.path().c_str(), kUnprivileged, kUnprivileged);
  ::chown(root.c_str(), kUnprivileged, kUnprivileged);
  if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 || ::setuid(kUnprivileged) != 0)
    throw std::runtime_error("cannot give up root");
  // A process that changed its user is not dumpable, so its /proc entries stay root's and the
  // open-files check could not read this one: be the user's own process, as a desktop's are.
  if (::prctl(PR_SET_DUMPABLE, 1) != 0) throw std::runtime_error("cannot become the user's own process");
  for (int i = 1; i < kDesktopProcesses; ++i) {
    pid_t pid = 0;
    char sleep[] = "sleep", forever[] = "infinity";
    char* argv[] = {sleep, forever, nullptr};
    if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0) idle.push_back(pid);
  }
  return idle;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--clean") return cleanInThisProcess(argv[2], std::string(argv[3]) == "proofs");
  const int rounds = vesk::bench::rounds(argc, argv);
  std::string pattern = (fs::temp_directory_path() / "vesk-bench-clean.XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  // A private HOME, Trash and temporary folder on one file system, so every tool uses the same
  // home Trash and moves by rename.
  for (const char* folder : {"home", "data", "cache", "config", "state", "tmp"}) fs::create_directories(root / folder);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  const fs::path items = root / "tmp";
  const std::vector<pid_t> idle = becomeDesktopUser(root);

  struct Case {
    std::string title;
    int files;
    std::size_t bytes;
  };
  const Case cases[] = {{"a folder of 10,000 files of 100 bytes", 10000, 0},
                        {"one file of 1 GB", 0, std::size_t{1} << 30}};
  int status = 0;
  vesk::bench::printLoad("at the start");
  for (const auto& c : cases) {
    std::vector<Contender> contenders = {
        {"vesk (scan + clean)", [](const fs::path& item) { return runVesk(item, true); }, {}},
        {"vesk, no open-files proofs", [](const fs::path& item) { return runVesk(item, false); }, {}},
        {"vesk beside a hidden process",
         [](const fs::path& item) {
           const HiddenProcess hidden;
           return runVesk(item, true);
         },
         {}},
        {"gio trash", [](const fs::path& item) { return runTool({"gio", "trash", item.string()}); }, {}},
        {"trash-put", [](const fs::path& item) { return runTool({"trash-put", item.string()}); }, {}},
    };
    try {
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
          auto& contender = contenders[(i + static_cast<std::size_t>(round)) % contenders.size()];
          const fs::path item = items / "bench-item";
          makeItem(item, c.files, c.bytes);
          contender.costs.push_back(contender.run(item));
          if (fs::exists(item)) throw std::runtime_error(contender.name + " left the item in place");
          fs::remove_all(root / "data/Trash");
        }
      }
      report(c.title + ", " + std::to_string(rounds) + " rounds", contenders);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "bench_clean: %s\n", error.what());
      status = 1;
      std::error_code ignored;
      fs::remove_all(items / "bench-item", ignored);
    }
    vesk::bench::printLoad("now");
  }
  for (pid_t pid : idle) ::kill(pid, SIGTERM);
  for (pid_t pid : idle) ::waitpid(pid, nullptr, 0);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
