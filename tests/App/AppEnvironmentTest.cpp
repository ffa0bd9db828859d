#include "App/AppEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestEnvironment.h"

using namespace vesk;

// The machine's sleep and the screen saver are each heard once, however many features watch
// them: the screens' watches (the system monitor's, the wake refresh's) sleep with either, the
// update checker's watch of the machine alone hears only the machine.
TEST(AppEnvironment, EachSleepSourceIsHeardOnceByEveryWatch) {
  test::TestEnvironment test;
  std::vector<std::string> heard;
  auto watching = [&](ScreenWatcher& watcher, const std::string& name) {
    watcher.start([&heard, name] { heard.push_back(name + " sleep"); },
                  [&heard, name] { heard.push_back(name + " wake"); });
  };
  auto monitor = test.environment.screensAsleep();
  auto wake = test.environment.screensAsleep();
  auto checker = test.environment.machineSleep->watch();
  watching(*monitor, "monitor");
  watching(*wake, "wake");
  watching(*checker, "checker");
  EXPECT_EQ(test.machineSleep->starts, 1);
  EXPECT_EQ(test.screenSaver->starts, 1);

  test.screenSaver->didSleep();
  EXPECT_EQ(heard, (std::vector<std::string>{"monitor sleep", "wake sleep"}));
  heard.clear();
  test.machineSleep->didSleep();
  EXPECT_EQ(heard, std::vector<std::string>{"checker sleep"});
  heard.clear();
  test.screenSaver->didWake();
  EXPECT_TRUE(heard.empty()) << "the screens woke while the machine slept";
  test.machineSleep->didWake();
  EXPECT_EQ(heard, (std::vector<std::string>{"monitor wake", "wake wake", "checker wake"}));
}
