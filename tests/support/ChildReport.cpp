/*
 * Runs work in a forked child and brings its text back through a pipe, so changes to the process,
 * such as giving up root, stay out of the test program.
 */
#include "tests/support/ChildReport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace vesk::test {

std::string reportFromAChild(const std::function<std::string()>& work) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return "no pipe for the child's report";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(report[0]);
    std::string text;
    try {
      text = work();
    } catch (const std::exception& error) {
      // An exception's message becomes the report, since it cannot cross to the parent.
      text = error.what();
    }
    for (std::size_t written = 0; written < text.size();) {
      const ssize_t n = ::write(report[1], text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no exit handlers: they belong to the test program
  }
  ::close(report[1]);
  std::string text;
  char buffer[512];
  // Reads to the end before waiting for the child: a report larger than the pipe holds would
  // otherwise block both.
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR) break;
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that crashes loses even the text already read.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child ended without a report";
}

std::string reportFromAChildAs(uid_t user, const std::function<std::string()>& work) {
  return reportFromAChild([&]() -> std::string {
    // Groups go before the user id, because without root they could no longer be changed. When not
    // started as root, the work runs as the present user and `user` is ignored.
    const bool asUser = ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
                                             ::setresuid(user, user, user) == 0);
    return asUser ? work() : std::string("cannot give up root");
  });
}

}  // namespace vesk::test
