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
  // Hints arrive through the event loop; once `names` of them wait for delivery, the coalescing
  // delay passes in virtual time.
  bool deliverWhenHinted(std::size_t names = 1) {
    if (!test::waitUntil([&] { return scheduler.pendingCount() >= names; })) return false;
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

  // Unrelated container files say nothing: only the limits written after them are heard.
  AtomicFile::write(container / "defaults.json", "{}");
  AtomicFile::write(container / "claude-limits.json", "{}");
  ASSERT_TRUE(deliverWhenHinted());
  EXPECT_EQ(heard[DN::kClaudeLimitsChanged], 2);
  EXPECT_EQ(heard[DN::kSessionsChanged], 2);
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
  ASSERT_TRUE(deliverWhenHinted());
  heard.clear();
  second = 0;

  for (int i = 0; i < 5; ++i) {
    AtomicFile::write(container / "Sessions" / ("s" + std::to_string(i) + ".json"), "{}");
    ASSERT_TRUE(DN::post(DN::kSessionsChanged));
  }
  // Every hint of the burst arrives while the (virtual) coalescing delay has not passed. The
  // bus keeps the order of the posts, so once the limits posted last are hinted, the burst's
  // hints have all been handled.
  ASSERT_TRUE(DN::post(DN::kClaudeLimitsChanged));
  ASSERT_TRUE(deliverWhenHinted(2));
  EXPECT_EQ(heard[DN::kSessionsChanged], 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(heard[DN::kClaudeLimitsChanged], 1);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}
