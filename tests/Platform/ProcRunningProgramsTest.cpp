#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "Platform/ProcRunningPrograms.h"
#include "tests/support/TempHome.h"

extern char** environ;

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A process whose executable is a copy of sleep at the given path.
class Sleeper {
 public:
  explicit Sleeper(const fs::path& exe) {
    fs::create_directories(exe.parent_path());
    fs::copy_file(SLEEP_PATH(), exe, fs::copy_options::overwrite_existing);
    std::string program = exe.string();
    char seconds[] = "60";
    char* argv[] = {program.data(), seconds, nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Sleeper() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The signal that ended the process, waiting for it.
  int endingSignal() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  bool running() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  static fs::path SLEEP_PATH() { return fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep"; }
  pid_t pid_ = -1;
  bool reaped_ = false;
};

bool listed(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

TEST(ProcRunningPrograms, EndsOnlyProcessesRunningTheExactExecutable) {
  test::TempHome home;
  ProcRunningPrograms programs("/proc");
  EXPECT_TRUE(programs.isAvailable());
  const fs::path ours = home.root() / "prefix/bin/vesk-widgets";
  Sleeper stale(ours);
  Sleeper namesake(home.root() / "elsewhere/vesk-widgets");
  Sleeper neighbour(home.root() / "prefix/bin/other-tool");
  ASSERT_GT(stale.pid(), 0);

  const auto found = programs.processesRunning(ours);
  EXPECT_TRUE(listed(found, stale.pid()));
  EXPECT_FALSE(listed(found, namesake.pid()));
  EXPECT_FALSE(listed(found, neighbour.pid()));

  EXPECT_EQ(programs.kill(ours), 1);
  EXPECT_EQ(stale.endingSignal(), SIGKILL);
  EXPECT_TRUE(namesake.running());
  EXPECT_TRUE(neighbour.running());
}

TEST(ProcRunningPrograms, FindsAProcessWhoseExecutableWasReplacedByAnUpdate) {
  test::TempHome home;
  ProcRunningPrograms programs("/proc");
  const fs::path ours = home.root() / "prefix/bin/vesk-widgets";
  Sleeper stale(ours);
  fs::remove(ours);
  EXPECT_TRUE(listed(programs.processesRunning(ours), stale.pid()));
  EXPECT_EQ(programs.kill(ours), 1);
  EXPECT_EQ(stale.endingSignal(), SIGKILL);
}

TEST(ProcRunningPrograms, NothingToEndIsQuiet) {
  test::TempHome home;
  ProcRunningPrograms programs("/proc");
  EXPECT_FALSE(ProcRunningPrograms(home.root() / "no-proc").isAvailable());
  EXPECT_EQ(programs.kill(home.root() / "bin/vesk-widgets"), 0);
  EXPECT_EQ(programs.kill(""), 0);
}

}  // namespace
}  // namespace vesk
