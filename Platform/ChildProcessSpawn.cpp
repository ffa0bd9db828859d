#include "Platform/ChildProcessSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Pipe Pipe::make() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw ProcessRunner::LaunchError("cannot create pipe", errno);
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

pid_t spawn(const Request& request) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.standardInput >= 0) {
    posix_spawn_file_actions_adddup2(&actions, request.standardInput, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (request.standardOutput >= 0) {
    posix_spawn_file_actions_adddup2(&actions, request.standardOutput, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (request.currentDirectory) {
    posix_spawn_file_actions_addchdir_np(&actions, request.currentDirectory->c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Own process group, so termination reaches the whole tree; default signal handling in the child.
  sigset_t defaults, empty;
  sigemptyset(&empty);
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setpgroup(&attributes, 0);
  const short group = request.detached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attributes, static_cast<short>(group | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

  std::vector<std::string> argv{request.executable};
  argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
  auto argvPointers = pointers(argv);
  auto envStrings = environmentStrings(request);
  auto envPointers = pointers(envStrings);

  pid_t pid = -1;
  int error = posix_spawn(&pid, request.executable.c_str(), &actions, &attributes, argvPointers.data(),
                          envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    throw ProcessRunner::LaunchError("cannot start " + request.executable + ": " + std::strerror(error), error);
  }
  return pid;
}

int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return raw;
}

}  // namespace vesk::ChildProcessSpawn
