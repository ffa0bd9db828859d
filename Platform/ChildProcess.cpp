/*
 * Holds a conversation with a child over two pipes and ends it in order. The constructor spawns
 * the child and keeps the parent's pipe ends; write() and read() then move bytes, with an eventfd
 * letting a stop token break into a waiting read. The exit status is collected once, in reap(),
 * and kept in status_, which isRunning() and terminate() share. Until that happens the pid stays
 * reserved, which is what makes signalling the group by number sound.
 */
#include "Platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "Platform/ProcessHandle.h"
#include "Platform/ProcessRunner.h"

namespace vesk {
namespace {

using namespace std::chrono;

// Waits until the child exits (without reaping it) or `timeout` passes.
bool waitForExit(pid_t pid, milliseconds timeout) {
  if (auto handle = ProcessHandle::open(pid)) return handle->waitForExit(timeout);
  // Kernels without pidfd: look every 10 ms.
  auto deadline = steady_clock::now() + timeout;
  siginfo_t info{};
  while (steady_clock::now() < deadline) {
    // With WNOHANG, waitid also returns 0 when no child has exited, so si_pid is cleared first and
    // tells the two apart. WNOWAIT leaves the exit status for reap().
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& executable, const std::vector<std::string>& arguments)
    : ChildProcess(executable, arguments, Options{}) {}

ChildProcess::ChildProcess(const std::string& executable, const std::vector<std::string>& arguments, Options options)
    : grace_(options.terminationGrace) {
  auto input = ChildProcessSpawn::Pipe::make();
  auto output = ChildProcessSpawn::Pipe::make();
  wake_ = ChildProcessSpawn::Fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_) throw ProcessRunner::LaunchError("cannot create eventfd", errno);
  ChildProcessSpawn::Request request{executable, arguments, std::move(options.environment),
                                     std::move(options.currentDirectory)};
  request.standardInput = input.read.get();
  request.standardOutput = output.write.get();
  pid_ = ChildProcessSpawn::spawn(request);
  // The child's ends stay in the locals and close when the constructor returns. If the parent kept
  // the write end of the output pipe, read() would not see end of file after the child exits.
  input_ = std::move(input.write);
  output_ = std::move(output.read);
}

ChildProcess::~ChildProcess() { terminate(); }

void ChildProcess::write(std::string_view bytes) {
  if (!input_) throw std::system_error(EPIPE, std::generic_category(), "standard input is closed");
  // A child that has gone away would raise SIGPIPE, which ends the whole process: block it
  // on this thread and take back a SIGPIPE that the write leaves pending.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  int error = 0;
  while (!bytes.empty()) {
    ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // A pipe may take part of the bytes; the loop goes on with the rest and blocks while the pipe
    // is full.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (error == EPIPE) {
    timespec none{0, 0};
    // The zero timeout makes this a check without waiting. It has to run before the old mask is
    // restored, or the pending SIGPIPE would be delivered then.
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error) throw std::system_error(error, std::generic_category(), "cannot write to the child");
}

void ChildProcess::closeInput() { input_.reset(); }

ChildProcess::ReadStatus ChildProcess::read(std::string& into, milliseconds timeout, std::stop_token stop) {
  if (!output_) return ReadStatus::endOfFile;
  // If stop was already requested, this callback runs right here, and the loop's first check
  // returns cancelled.
  std::stop_callback onStop(stop, [this] {
    uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_.get(), &one, sizeof one);
  });
  auto deadline = steady_clock::now() + timeout;
  char buffer[65536];
  for (;;) {
    if (stop.stop_requested()) return ReadStatus::cancelled;
    pollfd fds[2] = {{output_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    // A deadline that has passed gives a timeout of 0, so output that is already waiting is still
    // returned; a `timeout` of 0 thus polls once.
    int ready = poll(fds, 2, static_cast<int>(std::max<long long>(0, left)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "cannot wait for the child");
    if (ready == 0) return ReadStatus::timedOut;
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Resets the counter, or poll would keep returning at once. The wake may be left over from
      // an earlier cancelled call, so this call's own token decides.
      [[maybe_unused]] auto ignored = ::read(wake_.get(), &count, sizeof count);
      if (stop.stop_requested()) return ReadStatus::cancelled;
    }
    // A hang-up can arrive with output still in the pipe, so it is read like data; end of file is
    // reported once read() returns 0.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) throw std::system_error(errno, std::generic_category(), "cannot read from the child");
      if (got == 0) {
        output_.reset();
        return ReadStatus::endOfFile;
      }
      into.append(buffer, static_cast<std::size_t>(got));
      return ReadStatus::data;
    }
  }
}

bool ChildProcess::reap(bool block) {
  // Once reaped, the pid may belong to another process, so it must not be waited for again.
  if (status_) return true;
  int raw = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    if (done == pid_) {
      status_ = ChildProcessSpawn::decodeStatus(raw);
      return true;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      status_ = -1;  // not our child any more (reaped elsewhere); nothing left to wait for
      return true;
    }
    return false;
  }
}

// Has a side effect: a child found to have exited is reaped here and its status kept for
// terminate().
bool ChildProcess::isRunning() { return pid_ > 0 && !reap(false); }

int ChildProcess::terminate() {
  if (pid_ <= 0) return -1;
  // Closed before the signals, so a child that stops at end of input can finish by itself.
  input_.reset();
  if (!reap(false)) {
    // The leader is not reaped yet, so the group id cannot have been reused.
    ::kill(-pid_, SIGTERM);
    // waitForExit() does not reap, so the group id is still reserved if SIGKILL has to follow. The
    // blocking reap then collects the status in both cases.
    if (!waitForExit(pid_, grace_)) ::kill(-pid_, SIGKILL);
    reap(true);
  }
  output_.reset();
  return *status_;
}

}  // namespace vesk
