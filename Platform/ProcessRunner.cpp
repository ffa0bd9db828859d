#include "Platform/ProcessRunner.h"

#include "Platform/ChildProcessSpawn.h"
#include "Platform/Clock.h"
#include "Platform/Utf8.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vesk {

namespace ProcessRunner {

std::optional<std::string> Output::text() const {
  if (status != 0) return std::nullopt;
  return Utf8::repaired(data);
}

using ChildProcessSpawn::Fd;

Output run(const std::string& executable, const std::vector<std::string>& arguments, const Options& options,
           std::stop_token stop) {
  if (stop.stop_requested()) throw CancellationError();

  auto outputPipe = ChildProcessSpawn::Pipe::make();
  Fd& readEnd = outputPipe.read;
  Fd& writeEnd = outputPipe.write;
  Fd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) throw LaunchError("cannot create eventfd", errno);

  ChildProcessSpawn::Request request{executable, arguments, options.environment, options.currentDirectory};
  request.standardOutput = writeEnd.get();
  if (options.standardErrorToOutput) request.standardError = writeEnd.get();

  // The lock makes "check cancelled, then launch" and "set cancelled, then signal if
  // launched" exclusive: a child is either never started or, once started, signalled.
  std::mutex lock;
  pid_t pid = -1;
  {
    std::lock_guard guard(lock);
    if (stop.stop_requested()) throw CancellationError();
    pid = ChildProcessSpawn::spawn(request);
  }
  writeEnd.reset();

  std::stop_callback onStop(stop, [&] {
    uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake.get(), &one, sizeof one);
  });

  Output output;
  bool cancelled = false;
  bool timedOut = false;
  bool killed = false;
  bool overflowed = false;
  auto termSentAt = std::chrono::steady_clock::now();
  // A real child's time limit is real time.
  const SystemClock clock;
  const auto deadline = options.timeLimit ? std::optional(clock.continuous() + *options.timeLimit) : std::nullopt;
  auto cancel = [&] {
    cancelled = true;
    termSentAt = std::chrono::steady_clock::now();
    ::kill(-pid, SIGTERM);
  };
  auto killGroup = [&] {
    ::kill(-pid, SIGKILL);
    killed = true;
    termSentAt = std::chrono::steady_clock::now();
  };
  char buffer[65536];
  for (;;) {
    pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    int timeout = -1;
    if (cancelled) {
      auto left = options.terminationGrace - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - termSentAt);
      timeout = static_cast<int>(std::max<long long>(0, left.count()));
    } else if (!cancelled && deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock.continuous());
      if (left.count() <= 0) {
        timedOut = true;
        cancel();
        continue;
      }
      // poll() does not count time asleep: wake at least every second to re-read the clock.
      timeout = static_cast<int>(std::min<long long>(left.count(), 1000));
    }
    int ready = poll(fds, cancelled ? 1 : 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && cancelled && !killed) {
      killGroup();  // ignored the polite request
      continue;
    }
    // The whole group is gone and something outside it still holds the output open.
    if (ready == 0 && killed) break;
    if (!cancelled && ready > 0 && (fds[1].revents & POLLIN)) {
      cancel();
      continue;
    }
    if (ready < 0) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;
      if (cancelled) continue;
      if (options.maximumOutput && static_cast<std::size_t>(got) > *options.maximumOutput - output.data.size()) {
        overflowed = true;
        cancel();
        continue;
      }
      output.data.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // End of output. A cancelled child may still be alive (a descendant closed the pipe first):
  // keep escalating until it is gone so it is always reaped.
  int raw = 0;
  for (;;) {
    pid_t done = waitpid(pid, &raw, cancelled ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (done == 0) {
      if (!killed && std::chrono::steady_clock::now() - termSentAt >= options.terminationGrace) killGroup();
      usleep(10'000);
    }
  }
  if (stop.stop_requested()) throw CancellationError();
  if (timedOut) throw TimeoutError();
  if (overflowed) throw OutputLimitError();
  if (cancelled) throw CancellationError();
  output.status = ChildProcessSpawn::decodeStatus(raw);
  return output;
}

}  // namespace ProcessRunner
}  // namespace vesk
