/*
 * Starts a dbus-daemon, reads the address it prints through a pipe and puts that address in the
 * environment. When a step fails, the constructor returns with pid_ still -1 and the environment
 * unchanged, and the destructor then does nothing. Otherwise the destructor ends and reaps the
 * daemon, then restores the earlier address or removes the variable.
 */
#include "tests/support/PrivateSessionBus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace vesk::test {

PrivateSessionBus::PrivateSessionBus(const std::string& listenAddress) {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress_ = address;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string listen = "--address=" + listenAddress;
  // Without a listen address, a null takes that option's place and ends the argument list there.
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                        listenAddress.empty() ? nullptr : listen.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string address;
  char c = 0;
  // The daemon prints its address once it listens.
  while (spawned == 0) {
    const ssize_t got = ::read(out[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of file means the daemon closed its output without finishing the line; it can be seen
    // because the parent's write end is closed above.
    if (got <= 0 || c == '\n') break;
    address += c;
  }
  ::close(out[0]);
  if (spawned != 0) return;
  // The daemon was spawned but gave no address, so it is stopped and reaped here, as the
  // destructor won't know its pid.
  if (address.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return;
  }
  pid_ = pid;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  if (savedAddress_) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace vesk::test
