/*
 * Runs the link watcher against recorded proc and sys trees instead of the machine's own network
 * state. For each tree it waits for the first report, checks its value and its thread, then stops
 * the watcher and checks that no more arrive.
 */
#include "PlatformUI/NetlinkLinkWatcher.h"

#include <gtest/gtest.h>

#include "PlatformUI/MainThread.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;

namespace {
const std::filesystem::path kFixtures = std::filesystem::path(VESK_FIXTURES_DIR) / "procs-net";
}  // namespace

// The monitor's own thread finds the state; the watcher hands it over on the main thread.
TEST(NetlinkLinkWatcher, ReportsTheStateOnTheMainThreadAndNothingAfterStop) {
  test::qtApp();
  struct Case {
    const char* proc;
    bool online;
  } cases[] = {{"wifi/proc", true}, {"offline/proc", false}};
  for (const Case& c : cases) {
    NetlinkLinkWatcher watcher(kFixtures / c.proc, kFixtures / "wifi/sys");
    std::vector<bool> states;
    bool onMainThread = true;
    watcher.start([&](bool online) {
      // Once false it stays false, so a single report on another thread fails the check.
      onMainThread = onMainThread && MainThread::isCurrent();
      states.push_back(online);
    });
    ASSERT_TRUE(test::waitUntil([&] { return !states.empty(); })) << c.proc;
    // Where the watcher is not available, online is expected whatever the fixture says:
    // offline/proc then expects true instead of false.
    EXPECT_EQ(states.front(), c.online || !watcher.isAvailable()) << c.proc;
    EXPECT_TRUE(onMainThread);
    watcher.stop();
    const auto heard = states.size();
    // Lets reports that were already queued when stop() was called come through, if they are going
    // to.
    test::processEvents();
    EXPECT_EQ(states.size(), heard) << c.proc;
  }
}
