#include "PlatformUI/SharedScreenWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FakeScreenWatcher.h"

using namespace vesk;

namespace {

struct Shared {
  test::FakeScreenWatcher* source;
  std::unique_ptr<SharedScreenWatcher> shared;
  std::vector<std::string> heard;

  Shared() {
    auto fake = std::make_unique<test::FakeScreenWatcher>();
    source = fake.get();
    shared = std::make_unique<SharedScreenWatcher>(std::move(fake));
  }
  std::unique_ptr<ScreenWatcher> started(const std::string& name) {
    auto watch = shared->watch();
    watch->start([this, name] { heard.push_back(name + " sleep"); }, [this, name] { heard.push_back(name + " wake"); });
    return watch;
  }
};

}  // namespace

// The source is started once, whatever the number of watches, and each started watch hears it.
TEST(SharedScreenWatcher, EveryStartedWatchHearsTheOneSource) {
  Shared s;
  auto first = s.shared->watch();
  EXPECT_EQ(s.source->starts, 0) << "started before anyone watched";
  first->start([&] { s.heard.push_back("first sleep"); }, [&] { s.heard.push_back("first wake"); });
  auto second = s.started("second");
  EXPECT_EQ(s.source->starts, 1);
  s.source->didSleep();
  s.source->didWake();
  EXPECT_EQ(s.heard, (std::vector<std::string>{"first sleep", "second sleep", "first wake", "second wake"}));

  // A stopped watch hears nothing, and starting it again hears from then on.
  s.heard.clear();
  first->stop();
  s.source->didSleep();
  first->start([&] { s.heard.push_back("first sleep"); }, [&] { s.heard.push_back("first wake"); });
  s.source->didWake();
  EXPECT_EQ(s.heard, (std::vector<std::string>{"second sleep", "second wake"}))
      << "a watch that began during the sleep heard a wake without a sleep";
  EXPECT_EQ(s.source->starts, 1);
}

// A watch that stops another from its own callback: the other hears nothing more. A watch that
// outlives the shared watcher hears nothing and is unavailable.
TEST(SharedScreenWatcher, AWatchStoppedMeanwhileOrLeftBehindHearsNothing) {
  Shared s;
  std::unique_ptr<ScreenWatcher> second;
  auto first = s.shared->watch();
  first->start([&] { second->stop(); }, [] {});
  second = s.started("second");
  s.source->didSleep();
  EXPECT_TRUE(s.heard.empty());
  EXPECT_TRUE(second->isAvailable());

  auto left = s.started("left");
  s.shared.reset();
  EXPECT_FALSE(left->isAvailable());
  left->stop();
  EXPECT_TRUE(s.heard.empty());
}
