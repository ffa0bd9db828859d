#include "PlatformUI/TerminationSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "PlatformUI/MainThread.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// Each signal that ends a session's processes reaches the program on its main thread, once per
// signal, and leaves the process running.
TEST(TerminationSignalsTest, EachEndingSignalReachesTheMainThread) {
  test::qtApp();
  std::vector<bool> onMainThread;
  TerminationSignals terminations([&] { onMainThread.push_back(MainThread::isCurrent()); });
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const std::size_t before = onMainThread.size();
    ASSERT_EQ(::kill(::getpid(), signal), 0);
    ASSERT_TRUE(test::waitUntil([&] { return onMainThread.size() == before + 1; }));
    EXPECT_TRUE(onMainThread.back());
  }
}

}  // namespace
}  // namespace vesk
