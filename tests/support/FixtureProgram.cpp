/*
 * Starts a program with pipes on its standard input and output and blocks until the first byte
 * arrives or the output closes. In the second case the constructor also reaps the child and keeps
 * its exit code. Otherwise the child runs on until the destructor closes the input pipe and waits
 * for it.
 */
#include "tests/support/FixtureProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace vesk::test {

FixtureProgram::FixtureProgram(const std::string& program, const std::vector<std::string>& arguments, int held,
                               std::optional<uid_t> user) {
  int ready[2], input[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Everything the child needs is made before it forks: a multithreaded parent's child may only
  // make system calls.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (::dup2(input[0], 0) < 0 || ::dup2(ready[1], 1) < 0) ::_exit(126);
    // dup2 onto itself would keep close-on-exec.
    if (held == 3 ? ::fcntl(3, F_SETFD, 0) != 0 : ::dup2(held, 3) < 0) ::_exit(126);
    // The group changes first: once the user is an ordinary one, the process may no longer switch
    // groups.
    if (user && (::setresgid(*user, *user, *user) != 0 || ::setresuid(*user, *user, *user) != 0)) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  ::close(input[0]);
  input_ = input[1];
  char byte;
  ssize_t got;
  // The parent has closed its own copy of the write end, so a child that dies early shows up here
  // as end of file, not as an endless wait.
  while ((got = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  ready_ = got == 1;
  if (ready_) return;
  int status = 0;
  ::waitpid(std::exchange(pid_, -1), &status, 0);
  // A child killed by SIGKILL (9) gives 137; a failed execv gives 127.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

FixtureProgram::~FixtureProgram() {
  ::close(input_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace vesk::test
