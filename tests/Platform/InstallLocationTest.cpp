/*
 * Checks how InstallLocation judges a program's path and where it looks for companion programs.
 * The path tests use tables of cases together with a temporary build tree, marked as one by a
 * CMakeCache.txt. The last test works from the path of the running test program itself.
 */
#include <gtest/gtest.h>

#include "Platform/InstallLocation.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

TEST(InstallLocationTest, OnlyABinFolderOutsideABuildTreeCountsAsInstalled) {
  test::TempHome home;
  const auto build = home.root() / "src/build";
  test::writeText(build / "CMakeCache.txt", "");
  // The program lies in a bin folder two levels below the cache file, so looking only at the
  // nearest parent would miss the build tree.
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
  // Relative paths and the empty path do not count as installed, even when the folder is named
  // bin.
  for (const auto& c : cases) EXPECT_EQ(InstallLocation::isInstalledPrefix(c.path), c.installed) << c.path;
}

TEST(InstallLocationTest, OnlyASelfContainedFolderCanBeReplaced) {
  test::TempHome home;
  const auto build = home.root() / "src/build";
  test::writeText(build / "CMakeCache.txt", "");
  struct Case {
    std::filesystem::path executable;
    std::optional<std::filesystem::path> folder;
  };
  // The folder returned is the lib/vesk above bin. A program in /usr/bin shares its folder with
  // others, so there is no folder to replace as a whole.
  const Case cases[] = {
      {home.home() / ".local/lib/vesk/bin/vesk", home.home() / ".local/lib/vesk"},
      {"/usr/local/lib/vesk/bin/vesk-widgets", std::filesystem::path("/usr/local/lib/vesk")},
      {"/usr/bin/vesk", std::nullopt},
      {"/usr/lib/other/bin/vesk", std::nullopt},
      {"/opt/vesk/bin/vesk", std::nullopt},
      {build / "lib/vesk/bin/vesk", std::nullopt},
      {"lib/vesk/bin/vesk", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallLocation::installFolder(c.executable), c.folder) << c.executable;
}

TEST(InstallLocationTest, CompanionProgramsLieBesideTheExecutable) {
  const auto exe = InstallLocation::executable();
  ASSERT_FALSE(exe.empty());
  // The folder comes from the running executable, so the names are expected beside the test
  // program, whether or not such files exist there.
  EXPECT_EQ(InstallLocation::hookExecutable(), exe.parent_path() / "vesk-hook");
  EXPECT_EQ(InstallLocation::widgetsExecutable(), exe.parent_path() / "vesk-widgets");
}

}  // namespace
}  // namespace vesk
