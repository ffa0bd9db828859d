/*
 * Runs real shell children to check how they are talked to, timed out, cancelled and ended. The
 * tests keep a child's pid beyond the object's life to prove that it was reaped and not merely
 * signalled. The last test works one level lower, with a forked middle process that is killed
 * outright while its own child is watched.
 */
#include "Platform/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "Platform/ChildProcessSpawn.h"
#include "Platform/ProcessRunner.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

ChildProcess sh(const std::string& script, ChildProcess::Options options = ChildProcess::Options()) {
  return ChildProcess("/bin/sh", {"-c", script}, std::move(options));
}

// Reads until `expected` bytes arrived or the child stops writing.
std::string readAll(ChildProcess& child, std::size_t expected = SIZE_MAX) {
  std::string text;
  // Five silent seconds end the loop as well, so a stuck child gives a short text and a failed
  // comparison instead of a hanging test. The result may exceed the expected size, since a read
  // appends whatever has arrived.
  while (text.size() < expected && child.read(text, 5s) == ChildProcess::ReadStatus::data) {
  }
  return text;
}

// Signal 0 only asks whether the process exists. A zombie still counts, so this turns false only
// after the child has been reaped.
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

TEST(ChildProcess, TalksOverStandardInputAndOutput) {
  auto child = sh("while read line; do echo \"got $line\"; done; echo bye; echo err >&2");
  child.write("one\ntwo\n");
  // Two lines of 8 bytes make 16. The shell is still waiting for input here, so reading on would
  // only run into the timeout.
  EXPECT_EQ(readAll(child, 16), "got one\ngot two\n");
  // Closing the input ends the shell's read loop, and "bye" follows. The "err" sent to standard
  // error must not turn up in the text.
  child.closeInput();
  EXPECT_EQ(readAll(child), "bye\n");
  EXPECT_EQ(child.terminate(), 0);
}

TEST(ChildProcess, ReadTimesOutAndStopsOnRequest) {
  auto child = sh("sleep 30");
  std::string text;
  EXPECT_EQ(child.read(text, 50ms), ChildProcess::ReadStatus::timedOut);
  std::stop_source source;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    source.request_stop();
  });
  EXPECT_EQ(child.read(text, 10s, source.get_token()), ChildProcess::ReadStatus::cancelled);
  stopper.join();
  EXPECT_TRUE(text.empty());
}

TEST(ChildProcess, WritingToAChildThatExitedIsAnErrorNotASignal) {
  auto child = sh("exit 3");
  std::string text;
  // Waiting for the end of the output makes sure the child is finished before its exit code is
  // asked for and the write is tried.
  EXPECT_EQ(child.read(text, 5s), ChildProcess::ReadStatus::endOfFile);
  EXPECT_EQ(child.terminate(), 3);
  // An unhandled SIGPIPE would end the whole test program here, so reaching the exception is the
  // point of the check.
  EXPECT_THROW(child.write(std::string(1 << 20, 'x')), std::system_error);
}

TEST(ChildProcess, TerminateEndsTheGroupEvenWhenSigtermIsIgnoredAndReapsIt) {
  ChildProcess::Options options;
  options.terminationGrace = 200ms;
  pid_t pid;
  {
    auto child = sh("trap '' TERM; echo ready; sleep 30 & wait; sleep 30", options);
    pid = child.pid();
    // "ready" is printed after the trap is set, so terminate cannot get its SIGTERM in before the
    // shell ignores it.
    EXPECT_EQ(readAll(child, 6), "ready\n");
    EXPECT_TRUE(child.isRunning());
    auto started = std::chrono::steady_clock::now();
    // An ignored signal stays ignored in the sleeps the shell starts, so only SIGKILL ends the
    // group; the result is 128 + 9 = 137.
    EXPECT_EQ(child.terminate(), 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_FALSE(child.isRunning());
  }
  EXPECT_FALSE(processExists(pid)) << "a zombie or a running child was left behind";
}

TEST(ChildProcess, DestructorReapsARunningChild) {
  pid_t pid;
  {
    auto child = sh("sleep 30");
    pid = child.pid();
  }
  EXPECT_FALSE(processExists(pid));
  // -1 means there is no such child left to wait for: the destructor has already collected it.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(ChildProcess, MissingProgramIsALaunchError) {
  EXPECT_THROW(ChildProcess("/nonexistent/tool", {}), ProcessRunner::LaunchError);
}

// A parent killed outright cannot end its children itself: they must get a signal of their own.
TEST(ChildProcessSpawn, ChildEndsWhenItsParentIsKilled) {
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t parent = fork();
  if (parent == 0) {
    ChildProcessSpawn::Request request{"/bin/sleep", {"300"}, std::nullopt, std::nullopt};
    pid_t child = -1;
    // An exception must not escape in the forked copy, or it would go on as a second test program.
    // The pid then stays -1, and the check on the other side of the pipe fails.
    try {
      child = ChildProcessSpawn::spawn(request);
    } catch (...) {
    }
    [[maybe_unused]] const ssize_t written = ::write(report[1], &child, sizeof child);
    ::pause();
    _exit(0);
  }
  ::close(report[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(report[0]);
  ASSERT_GT(child, 0);
  // The sleep is a grandchild, so waitpid cannot watch it. A pidfd can, and it is opened before
  // the kill so that it surely names this process and not a later one with the same number.
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(handle, 0);
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  pollfd ended{handle, POLLIN, 0};
  // A pidfd becomes readable when its process ends. The sleep lasts 300 seconds, so an end within
  // 60 cannot be its natural one.
  EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "the child outlived its parent";
  ::close(handle);
  ::kill(child, SIGKILL);  // only matters when the test failed
}
