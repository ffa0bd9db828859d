#include "Platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempHome.h"

using namespace vesk;

TEST(Paths, FollowsXdgVariablesAndIgnoresRelativeOnes) {
  test::TempHome home;
  EXPECT_EQ(Paths::dataHome(), home.root() / "data");
  EXPECT_EQ(Paths::appDefaultsFile(), home.root() / "config/app.halvendrik.Vesk/defaults.json");
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(Paths::cacheHome(), home.home() / ".cache");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(Paths::stateHome(), home.home() / ".local/state");
}

TEST(Paths, SharedContainerIsCreatedPrivate) {
  test::TempHome home;
  auto dir = Paths::sharedContainer();
  EXPECT_EQ(dir, home.root() / "data/K4QW8N2R6T.app.halvendrik.vesk");
  struct stat info{};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A container left with a loose mode is tightened.
  chmod(dir.c_str(), 0755);
  Paths::sharedContainer();
  stat(dir.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Paths::sharedDefaultsFile(), dir / "defaults.json");
}
