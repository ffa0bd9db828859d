#pragma once
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace vesk::test {

// A process whose executable is a copy of sleep at the given path, run as `uid` when given (the
// test must then be root). With `ignoresTerm` it starts with SIGTERM ignored (kept across exec),
// like a program that does not quit when asked.
class SleepingProcess {
 public:
  explicit SleepingProcess(const std::filesystem::path& exe, std::optional<uid_t> uid = std::nullopt,
                           bool ignoresTerm = false) {
    namespace fs = std::filesystem;
    fs::create_directories(exe.parent_path());
    fs::copy_file(sleepPath(), exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // The pipe closes on exec, so reading its end of file means the child runs `exe`.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (ignoresTerm) ::signal(SIGTERM, SIG_IGN);
      const bool asUser = !uid || (::setgroups(0, nullptr) == 0 && ::setresgid(*uid, *uid, *uid) == 0 &&
                                   ::setresuid(*uid, *uid, *uid) == 0);
      if (asUser) ::execl(exe.c_str(), exe.c_str(), "60", static_cast<char*>(nullptr));
      [[maybe_unused]] const ssize_t written = ::write(pipe[1], "x", 1);
      ::_exit(127);
    }
    ::close(pipe[1]);
    if (pid_ < 0) {
      ::close(pipe[0]);
      return;
    }
    char failed = 0;
    started_ = ::read(pipe[0], &failed, 1) == 0;
    ::close(pipe[0]);
  }
  ~SleepingProcess() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The signal that ended the process, waiting for it.
  int endingSignal() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  bool running() {
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // Whether the child got to run the executable.
  bool started() const { return started_; }

 private:
  static std::filesystem::path sleepPath() {
    return std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
  }
  pid_t pid_ = -1;
  bool started_ = false;
  bool reaped_ = false;
};

}  // namespace vesk::test
