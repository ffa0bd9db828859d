/*
 * Drives a watcher that merges two screen sources, using fakes whose sleep and wake callbacks are
 * fired by hand. Each case replays a list of steps against one fake or the other and compares the
 * merged events with the expected ones. The fakes belong to the watcher once it is built, so the
 * tests set them up, or keep raw pointers to them, beforehand.
 */
#include "PlatformUI/EitherScreenWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FakeScreenWatcher.h"

using namespace vesk;

// Asleep while either source sleeps, awake once both have woken; nothing after stop().
TEST(EitherScreenWatcher, SleepsWhileEitherSleepsAndWakesWhenBothHaveWoken) {
  using Step = std::pair<bool, bool>;  // (the first source, asleep)
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"the first alone", {{true, true}, {true, false}}, {"sleep", "wake"}},
      {"the second alone", {{false, true}, {false, false}}, {"sleep", "wake"}},
      {"both, the first ends first", {{true, true}, {false, true}, {true, false}, {false, false}}, {"sleep", "wake"}},
      {"both, the second ends first", {{false, true}, {true, true}, {false, false}, {true, false}}, {"sleep", "wake"}},
      {"a wake without a sleep", {{true, false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = std::make_unique<test::FakeScreenWatcher>();
    auto second = std::make_unique<test::FakeScreenWatcher>();
    // These pointers must be taken before the moves below, which leave first and second null. They
    // stay usable as long as watcher lives.
    test::FakeScreenWatcher* sources[] = {first.get(), second.get()};
    EitherScreenWatcher watcher(std::move(first), std::move(second));
    std::vector<std::string> heard;
    watcher.start([&] { heard.push_back("sleep"); }, [&] { heard.push_back("wake"); });
    for (const auto& [isFirst, asleep] : c.steps) {
      auto* source = sources[isFirst ? 0 : 1];
      if (asleep) source->didSleep();
      else source->didWake();
    }
    EXPECT_EQ(heard, c.heard);
    watcher.stop();
    // didSleep is the callback itself, not a state: an empty one means the source was stopped and
    // has nobody left to call.
    EXPECT_FALSE(sources[0]->didSleep) << "a source kept running after stop()";
    EXPECT_FALSE(sources[1]->didSleep) << "a source kept running after stop()";
  }
}

TEST(EitherScreenWatcher, AvailableWhenEitherSourceIs) {
  for (const bool firstAvailable : {false, true}) {
    for (const bool secondAvailable : {false, true}) {
      auto first = std::make_unique<test::FakeScreenWatcher>();
      auto second = std::make_unique<test::FakeScreenWatcher>();
      first->available = firstAvailable;
      second->available = secondAvailable;
      EXPECT_EQ(EitherScreenWatcher(std::move(first), std::move(second)).isAvailable(),
                firstAvailable || secondAvailable);
    }
  }
}
