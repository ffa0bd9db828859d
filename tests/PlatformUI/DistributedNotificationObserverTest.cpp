#include "PlatformUI/DistributedNotificationObserver.h"

#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"
#include "Platform/DistributedNotifications.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace DN = vesk::DistributedNotifications;

namespace {

struct ObserverTest : ::testing::Test {
  test::TempHome home;
  std::filesystem::path container = home.root() / "container";
  ManualScheduler scheduler;
  std::map<std::string, int> heard;

  void observeBoth(DistributedNotificationObserver& observer) {
    observer.watchFile(DN::kSessionsChanged, "Sessions/");
    observer.watchFile(DN::kClaudeLimitsChanged, "claude-limits.json");
    for (const char* name : {DN::kSessionsChanged, DN::kClaudeLimitsChanged})
      observer.observe(name, [this, name] { ++heard[name]; });
  }
  // Hints arrive through the event loop; the coalescing delay then passes in virtual time.
  bool deliverWhenHinted() {
    if (!test::waitUntil([&] { return scheduler.pendingCount() > 0; })) return false;
    test::processEvents(std::chrono::milliseconds(50));  // let the rest of a burst in
    scheduler.advance(DistributedNotificationObserver::kCoalesce);
    return true;
  }
};

}  // namespace

TEST_F(ObserverTest, APostedSignalReachesTheObserversOfItsName) {
  test::PrivateBus bus;
  bus.exportAsSessionBus();
  DistributedNotificationObserver observer(bus.connect(), container, scheduler);
  observeBoth(observer);
  ASSERT_TRUE(DN::post(DN::kClaudeLimitsChanged));
  ASSERT_TRUE(deliverWhenHinted());
  EXPECT_EQ(heard[DN::kClaudeLimitsChanged], 1);
  EXPECT_EQ(heard[DN::kSessionsChanged], 0);
}

TEST_F(ObserverTest, AFileWrittenWithoutABusIsStillHeard) {
  test::qtApp();
  DistributedNotificationObserver observer(QDBusConnection::connectToBus("unix:path=/nonexistent", "vesk-no-bus-obs"),
                                           container, scheduler);
  observeBoth(observer);
  AtomicFile::write(container / "claude-limits.json", "{}");
  ASSERT_TRUE(deliverWhenHinted());
  EXPECT_EQ(heard[DN::kClaudeLimitsChanged], 1);
  EXPECT_EQ(heard[DN::kSessionsChanged], 0);

  // The folder does not exist yet: creating it and a session file inside are both heard.
  std::filesystem::create_directory(container / "Sessions");
  ASSERT_TRUE(deliverWhenHinted());
  AtomicFile::write(container / "Sessions" / "claude-1.json", "{}");
  ASSERT_TRUE(deliverWhenHinted());
  EXPECT_EQ(heard[DN::kSessionsChanged], 2);

  // Unrelated container files say nothing.
  AtomicFile::write(container / "defaults.json", "{}");
  test::processEvents(std::chrono::milliseconds(100));
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ObserverTest, ABurstOfFileChangesAndSignalsArrivesOnce) {
  test::PrivateBus bus;
  bus.exportAsSessionBus();
  DistributedNotificationObserver observer(bus.connect(), container, scheduler);
  observeBoth(observer);
  int second = 0;
  observer.observe(DN::kSessionsChanged, [&] { ++second; });
  std::filesystem::create_directories(container / "Sessions");
  test::processEvents(std::chrono::milliseconds(50));
  scheduler.advance(DistributedNotificationObserver::kCoalesce);
  heard.clear();
  second = 0;

  for (int i = 0; i < 5; ++i) {
    AtomicFile::write(container / "Sessions" / ("s" + std::to_string(i) + ".json"), "{}");
    DN::post(DN::kSessionsChanged);
  }
  // Every hint of the burst arrives while the (virtual) coalescing delay has not passed.
  test::processEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  scheduler.advance(DistributedNotificationObserver::kCoalesce);
  EXPECT_EQ(heard[DN::kSessionsChanged], 1);
  EXPECT_EQ(second, 1);
}
