#include "Platform/Defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempHome.h"

using namespace vesk;

TEST(Defaults, TypedValuesRejectWrongTypes) {
  test::TempHome home;
  Defaults defaults(home.root() / "cfg/defaults.json");
  EXPECT_FALSE(defaults.boolValue("flag"));
  defaults.set("flag", true);
  defaults.set("count", 3);
  defaults.set("name", "x");
  EXPECT_EQ(defaults.boolValue("flag"), true);
  EXPECT_EQ(defaults.integerValue("count"), 3);
  EXPECT_EQ(defaults.doubleValue("count"), 3.0);
  EXPECT_FALSE(defaults.boolValue("name"));
  EXPECT_FALSE(defaults.integerValue("name"));
  defaults.remove("flag");
  EXPECT_FALSE(defaults.value("flag"));
  struct stat info{};
  stat(defaults.file().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Defaults, DamagedFileReadsAsEmptyAndIsReplacedOnWrite) {
  test::TempHome home;
  auto file = home.root() / "defaults.json";
  test::writeText(file, "[1,2");
  Defaults defaults(file);
  EXPECT_TRUE(defaults.snapshot().empty());
  defaults.set("a", 1);
  EXPECT_EQ(defaults.integerValue("a"), 1);
}

TEST(Defaults, WritersInSeveralProcessesLoseNoKey) {
  test::TempHome home;
  auto file = home.root() / "defaults.json";
  constexpr int kChildren = 4, kKeys = 25;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    if (pid == 0) {
      Defaults own(file);
      for (int k = 0; k < kKeys; ++k) own.set("k" + std::to_string(c) + "-" + std::to_string(k), k);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  EXPECT_EQ(Defaults(file).snapshot().size(), static_cast<size_t>(kChildren * kKeys));
}
