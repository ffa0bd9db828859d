#include <gtest/gtest.h>

#include "Platform/InstallLocation.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

TEST(InstallLocationTest, OnlyABinFolderOutsideABuildTreeCountsAsInstalled) {
  test::TempHome home;
  const auto build = home.root() / "src/build";
  test::writeText(build / "CMakeCache.txt", "");
  test::writeText(build / "stage/bin/vesk", "");
  struct Case {
    std::filesystem::path path;
    bool installed;
  };
  const Case cases[] = {
      {"/usr/bin/vesk", true},
      {"/usr/local/bin/vesk", true},
      {home.home() / ".local/bin/vesk", true},
      {"/opt/vesk/vesk", false},
      {"build/release/vesk", false},
      {"bin/vesk", false},
      {build / "stage/bin/vesk", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallLocation::isInstalledPrefix(c.path), c.installed) << c.path;
}

TEST(InstallLocationTest, CompanionProgramsLieBesideTheExecutable) {
  const auto exe = InstallLocation::executable();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(InstallLocation::hookExecutable(), exe.parent_path() / "vesk-hook");
  EXPECT_EQ(InstallLocation::widgetsExecutable(), exe.parent_path() / "vesk-widgets");
}

}  // namespace
}  // namespace vesk
