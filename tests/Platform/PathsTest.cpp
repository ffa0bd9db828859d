/*
 * Checks how the path helpers turn environment variables into folders and what they change on
 * disk. Expected paths hang from a TempHome, so it must exist before a test sets or unsets a
 * variable or asks for a path. The environment belongs to the whole process, and the helpers are
 * asked again after each change to it, so a value kept from an earlier call would show up as a
 * wrong path.
 */
#include "Platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/EnvironmentVariables.h"
#include "tests/support/TempHome.h"

using namespace vesk;

TEST(Paths, FollowsXdgVariablesAndIgnoresRelativeOnes) {
  test::TempHome home;
  EXPECT_EQ(Paths::dataHome(), home.root() / "data");
  EXPECT_EQ(Paths::appDefaultsFile(), home.root() / "config/app.halvendrik.Vesk/defaults.json");
  // A relative value is treated like an unset one: the cache falls back to .cache under the home
  // folder instead of depending on the working directory.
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
  // The mask drops the file type bits of st_mode, so only the permissions are compared; 0700
  // leaves access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A container left with a loose mode is tightened.
  chmod(dir.c_str(), 0755);
  // Called for its effect on the folder: it already exists, now with mode 0755, and must come back
  // to 0700.
  Paths::sharedContainer();
  stat(dir.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Paths::sharedDefaultsFile(), dir / "defaults.json");
}

// Like the XDG variables, $TMPDIR counts only when it is absolute.
TEST(Paths, TemporaryFolderIsAnAbsoluteTmpdirElseTmpAndTheSearchPathIsPathAsSet) {
  const std::pair<std::optional<std::string>, std::string> folders[] = {
      {std::nullopt, "/tmp"}, {"", "/tmp"}, {"tmp/mine", "/tmp"}, {"/var/tmp/mine", "/var/tmp/mine"}};
  test::EnvironmentVariables environment;
  for (const auto& [tmpdir, expected] : folders) {
    environment.set("TMPDIR", tmpdir);
    EXPECT_EQ(Paths::temporaryFolder(), expected) << tmpdir.value_or("unset");
  }
  // The search path is handed on unparsed, so its relative entry stays, unlike a relative folder
  // variable.
  environment.set("PATH", "/opt/bin:relative:/usr/bin");
  EXPECT_EQ(Paths::searchPath(), "/opt/bin:relative:/usr/bin");
  environment.set("PATH", std::nullopt);
  EXPECT_EQ(Paths::searchPath(), "");
}

TEST(Paths, TellsFoldersThroughLinksAndRemovesOnlyWhatIsNamed) {
  test::TempHome home;
  namespace fs = std::filesystem;
  const fs::path folder = home.root() / "folder";
  test::writeText(folder / "kept", "x");
  test::writeText(home.root() / "file", "x");
  // "linked" must count as a folder because its target is one, while "dangling" leads nowhere and
  // must give false, not an error.
  fs::create_directory_symlink(folder, home.root() / "linked");
  fs::create_symlink(home.root() / "missing", home.root() / "dangling");

  const std::pair<const char*, bool> kinds[] = {
      {"folder", true}, {"linked", true}, {"file", false}, {"dangling", false}, {"missing", false}};
  for (const auto& [name, isFolder] : kinds) EXPECT_EQ(Paths::isDirectory(home.root() / name), isFolder) << name;

  // A link goes, not its target; a folder with something in it stays; a missing file is no fault.
  for (const char* name : {"file", "linked", "dangling", "missing", "folder"})
    Paths::removeIfPresent(home.root() / name);
  // symlink_status looks at the link itself. A check that follows links would call "dangling" not
  // found even if the link were still there.
  for (const char* name : {"file", "linked", "dangling"})
    EXPECT_EQ(fs::symlink_status(home.root() / name).type(), fs::file_type::not_found) << name;
  EXPECT_TRUE(fs::exists(folder / "kept"));
}
