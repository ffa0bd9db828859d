/*
 * Starts a program with fork and execve and reports a failed start to the caller as an exception.
 * spawn() prepares the argument and environment arrays before the fork, because the child may not
 * allocate memory safely in a process that had other threads. becomeChild() then sets up signals,
 * session or group, descriptors and folder in the child. A close-on-exec pipe links the two sides:
 * end of file means the exec worked, an errno means a step failed.
 */
#include "Platform/ChildProcessSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/ProcessRunner.h"

extern char** environ;

namespace vesk::ChildProcessSpawn {
namespace {

std::vector<std::string> environmentStrings(const Request& request) {
  std::vector<std::string> entries;
  if (request.environment) {
    for (const auto& [key, value] : *request.environment) entries.push_back(key + "=" + value);
  } else {
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  }
  return entries;
}

// The result points into `strings`, which must stay alive and unchanged until the exec. The null
// pointer at the end is the terminator execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

Pipe Pipe::make() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw ProcessRunner::LaunchError("cannot create pipe", errno);
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

namespace {

[[noreturn]] void failChild(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// Runs in the child between fork and exec: only async-signal-safe calls. Reports a failure's
// errno through `report` and never returns.
[[noreturn]] void becomeChild(const Request& request, pid_t parent, int report, char* const* argv, char* const* envp) {
  auto fail = [report](int error) { failChild(report, error); };
  if (!request.detached) {
    // The parent may already be gone (then the signal would never come).
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail(errno);
    // `parent` was taken before the fork, so a different parent here means the original has gone.
    // The exit code is 128 + 15 = 143, what decodeStatus() gives for a death by SIGTERM.
    if (getppid() != parent) _exit(128 + SIGTERM);
  }
  struct sigaction defaults{};
  defaults.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, as does a blocked mask, and either could keep
  // SIGTERM from ending the child. The calls for SIGKILL and SIGSTOP fail, which is harmless.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  if (request.detached) {
    if (setsid() < 0) fail(errno);
  } else if (request.ownProcessGroup && setpgid(0, 0) != 0) {
    fail(errno);
  }
  const int ends[3] = {request.standardInput, request.standardOutput, request.standardError};
  for (int target = 0; target < 3; ++target) {
    int source = ends[target];
    if (source < 0) source = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
    if (source < 0) fail(errno);
    if (source == target) {
      // Same descriptor: dup2 would keep close-on-exec.
      int flags = fcntl(source, F_GETFD);
      if (flags < 0 || fcntl(source, F_SETFD, flags & ~FD_CLOEXEC) != 0) fail(errno);
    } else if (dup2(source, target) < 0) {
      fail(errno);
    }
  }
  if (request.currentDirectory && chdir(request.currentDirectory->c_str()) != 0) fail(errno);
  execve(request.executable.c_str(), argv, envp);
  failChild(report, errno);
}

}  // namespace

pid_t spawn(const Request& request) {
  std::vector<std::string> argv{request.executable};
  argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
  auto argvPointers = pointers(argv);
  auto envStrings = environmentStrings(request);
  auto envPointers = pointers(envStrings);
  // Tells the parent whether exec failed: closed on exec, or carries the child's errno.
  Pipe report = Pipe::make();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw ProcessRunner::LaunchError("cannot start " + request.executable + ": " + std::strerror(errno), errno);
  if (pid == 0) becomeChild(request, parent, report.write.get(), argvPointers.data(), envPointers.data());
  // The parent's copy has to go before the read, or end of file would not come and a successful
  // start would hang here.
  report.write.reset();
  int error = 0;
  ssize_t got;
  while ((got = ::read(report.read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  // A whole int is a failure, such as ENOENT for a missing executable. The child is exiting with
  // 127 and is reaped here, since the caller gets no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw ProcessRunner::LaunchError("cannot start " + request.executable + ": " + std::strerror(error), error);
  }
  return pid;
}

// Exit code 3 gives 3 and SIGKILL gives 128 + 9 = 137; a program that itself exits with 137 looks
// the same.
int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return raw;
}

}  // namespace vesk::ChildProcessSpawn
