#include "Platform/ProcessHandle.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "tests/support/SleepingProcess.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// A sleeping process of the test's own and a handle on it.
struct Held {
  explicit Held(bool ignoresTerm = false)
      : process(home.root() / "bin/host", std::nullopt, ignoresTerm), handle(ProcessHandle::open(process.pid())) {}
  bool ready() const { return process.started() && handle; }

  test::TempHome home;
  test::SleepingProcess process;
  std::optional<ProcessHandle> handle;
};

// A process that quits on SIGTERM is asked once and never killed.
TEST(ProcessHandle, EndAsksFirst) {
  Held held;
  ASSERT_TRUE(held.ready());
  EXPECT_TRUE(held.handle->isRunning());
  EXPECT_EQ(held.handle->end(60s), ProcessHandle::Ending::quit);
  EXPECT_FALSE(held.handle->isRunning());
  EXPECT_EQ(held.process.endingSignal(), SIGTERM);
}

// One that does not quit within the grace period is killed.
TEST(ProcessHandle, EndKillsAfterTheGracePeriod) {
  Held held(/*ignoresTerm=*/true);
  ASSERT_TRUE(held.ready());
  EXPECT_EQ(held.handle->end(50ms), ProcessHandle::Ending::killed);
  EXPECT_EQ(held.process.endingSignal(), SIGKILL);
}

// Once the process is gone, its pid is no handle on anything: a signal through the old handle
// fails instead of reaching a process that took the pid.
TEST(ProcessHandle, AnEndedProcessIsNeverSignalled) {
  std::optional<ProcessHandle> handle;
  {
    Held held;
    ASSERT_TRUE(held.ready());
    handle = std::move(held.handle);
  }  // killed and reaped
  EXPECT_FALSE(handle->isRunning());
  EXPECT_FALSE(handle->signal(SIGTERM));
  EXPECT_EQ(handle->end(60s), ProcessHandle::Ending::quit);
  EXPECT_FALSE(ProcessHandle::open(0));
  EXPECT_FALSE(ProcessHandle::open(-1));
}

// A stop request ends the wait at once, whatever is left of the timeout.
TEST(ProcessHandle, AStopEndsTheWait) {
  Held held;
  ASSERT_TRUE(held.ready());
  std::stop_source stop;
  std::jthread stopper([&stop] { stop.request_stop(); });
  EXPECT_FALSE(held.handle->waitForExit(24h, stop.get_token()));
  EXPECT_EQ(held.handle->end(24h, stop.get_token()), ProcessHandle::Ending::stillRunning);
  EXPECT_TRUE(held.process.running());
}

}  // namespace
}  // namespace vesk
