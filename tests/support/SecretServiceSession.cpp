/*
 * Brings up gnome-keyring-daemon on a private session bus and waits until it owns the Secret
 * Service name. The constructor goes step by step, and the first step that fails leaves its reason
 * in `problem_` and returns. The runtime folder has to be set before the spawn, since the daemon
 * gets this process's environment.
 */
#include "tests/support/SecretServiceSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/ChildProcess.h"

extern char** environ;

namespace vesk::test {
namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  std::size_t start = 0;
  // With PATH `/a:/b` (5 characters) `start` goes 0, 3, 6: the last entry ends at the size, and
  // the step past it ends the loop.
  while (start <= rest.size()) {
    auto end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Asks the bus daemon through a child process, so this one opens no connection of its own. A zero
// exit status is not enough: a reply of false is a successful call too.
bool secretsOwned() {
  const auto run = runProgram("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                            "string:org.freedesktop.secrets"},
                              "");
  return run.status == 0 && run.out.find("boolean true") != std::string::npos;
}

}  // namespace

SecretServiceSession& SecretServiceSession::shared() {
  // Built once, failure included: later callers get the same `problem_` without another try.
  static SecretServiceSession session;
  return session;
}

SecretServiceSession::SecretServiceSession() {
  if (!onPath("gnome-keyring-daemon")) {
    missing_ = true;
    problem_ = "gnome-keyring-daemon is not installed";
    return;
  }
  home_ = std::make_unique<TempHome>();
  bus_ = std::make_unique<PrivateSessionBus>();
  if (!bus_->started()) {
    problem_ = "dbus-daemon could not be started";
    return;
  }
  // A runtime folder of its own: gnome-keyring keeps its control socket there, and a daemon that
  // finds another one's socket hands over to it and exits.
  const auto runtime = home_->root() / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  int input[2];
  // Close-on-exec keeps the write end out of the daemon, which would otherwise not see its input
  // end; the copy made on descriptor 0 loses the flag.
  if (pipe2(input, O_CLOEXEC) != 0) {
    problem_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock", nullptr};
  const int spawned = posix_spawnp(&daemon_, "gnome-keyring-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  // The login keyring's password, then end of input: the keyring is created unlocked.
  const std::string password = "vesk-test";
  [[maybe_unused]] const auto written = ::write(input[1], password.data(), password.size());
  ::close(input[1]);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified, and the destructor must not signal it.
    daemon_ = -1;
    problem_ = "gnome-keyring-daemon could not be started";
    return;
  }
  // Wait for the daemon to own its bus name (bounded: a broken daemon must not hang the tests).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!secretsOwned()) {
    if (std::chrono::steady_clock::now() > deadline || ::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
      problem_ = "gnome-keyring-daemon did not take the Secret Service name";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SecretServiceSession::~SecretServiceSession() {
  // This body runs before the members are destroyed, so the daemon is stopped ahead of `bus_` and
  // then `home_`.
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
  }
}

}  // namespace vesk::test
