/*
 * Opens a process by pid as a pidfd, then polls, signals and ends it through that descriptor.
 * end() builds on the other methods: SIGTERM, a wait for the grace period, then SIGKILL and a
 * second wait of fixed length. The waits watch the process and the stop request together.
 */
#include "Platform/ProcessHandle.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace vesk {
namespace {

using namespace std::chrono;

// SIGKILL is not refused, but a process in uninterruptible sleep ends only when that ends.
constexpr milliseconds kKillWait{5000};

}  // namespace

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!fd) return std::nullopt;
  return ProcessHandle(pid, std::move(fd));
}

bool ProcessHandle::isRunning() const {
  // The pidfd turns readable when the process ends, and a timeout of 0 makes poll return at once,
  // so 0 ready descriptors means it still runs.
  pollfd ended{fd_.get(), POLLIN, 0};
  return ::poll(&ended, 1, 0) == 0;
}

bool ProcessHandle::signal(int number) const {
  return ::syscall(SYS_pidfd_send_signal, fd_.get(), number, nullptr, 0) == 0;
}

bool ProcessHandle::waitForExit(milliseconds timeout, std::stop_token stop) const {
  // The stop request wakes the poll through an eventfd, so a stop never waits out the timeout.
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // Declared after `wake`, so it is destroyed first: its destructor waits for a callback running
  // on another thread, which therefore never writes to a closed descriptor.
  std::stop_callback onStop(stop, [&wake] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = wake ? ::write(wake.get(), &one, sizeof one) : 0;
  });
  pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    if (stop.stop_requested()) return !isRunning();
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    const int ready = ::poll(fds, wake ? 2 : 1, static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[0].revents & POLLIN) return true;
  }
}

ProcessHandle::Ending ProcessHandle::end(milliseconds grace, std::stop_token stop) const {
  if (stop.stop_requested()) return isRunning() ? Ending::stillRunning : Ending::quit;
  // A refused signal alone is not taken as an exit: a process that still runs is given the grace
  // period all the same.
  if (!signal(SIGTERM) && !isRunning()) return Ending::quit;
  if (waitForExit(grace, stop)) return Ending::quit;
  if (stop.stop_requested()) return Ending::stillRunning;
  signal(SIGKILL);
  return waitForExit(kKillWait, stop) ? Ending::killed : Ending::stillRunning;
}

}  // namespace vesk
