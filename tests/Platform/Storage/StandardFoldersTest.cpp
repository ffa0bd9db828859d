/*
 * Checks how the user-dirs text becomes a map from short keys such as DESKTOP to paths, first on a
 * string with a fixed home, then through a real file in a temporary configuration folder. The
 * second test asks for the same folder before and after that file exists, so its first answer has
 * to come from the fallback name.
 */
#include "Platform/Storage/StandardFolders.h"

#include <gtest/gtest.h>

#include "Platform/Paths.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

TEST(StandardFolders, ParsesTheFormsTheUserDirsFileDefines) {
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/\"\n"
      "  XDG_VIDEOS_DIR=\"/media/films\"  \n"
      "XDG_MUSIC_DIR=\"$HOME\"\n"
      "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
      "XDG_DOCUMENTS_DIR=relative/without/quotes\n"
      "XDG_TEMPLATES_DIR=\"Templates\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOMEPublic\"\n";
  const auto folders = StandardFolders::parse(text, "/home/u");
  EXPECT_EQ(folders.at("DESKTOP"), "/home/u/Desktop");
  EXPECT_EQ(folders.at("DOWNLOAD"), "/home/u/Downloads/");
  EXPECT_EQ(folders.at("VIDEOS"), "/media/films");
  EXPECT_EQ(folders.at("MUSIC"), "/home/u");
  EXPECT_EQ(folders.at("PICTURES"), "/home/u/My \"Pics\"");
  // Three values are dropped: one has no quotes, one is quoted but relative, and $HOMEPublic lacks
  // the slash after $HOME, so it is not a path below home.
  EXPECT_FALSE(folders.contains("DOCUMENTS"));
  EXPECT_FALSE(folders.contains("TEMPLATES"));
  EXPECT_FALSE(folders.contains("PUBLICSHARE"));
}

TEST(StandardFolders, TheUsersFileWinsAndAMissingLineFallsBackBelowHome) {
  test::TempHome home;
  EXPECT_EQ(StandardFolders::userFolder("VIDEOS", "Videos"), home.home() / "Videos");
  test::writeText(Paths::configHome() / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  EXPECT_EQ(StandardFolders::userFolder("VIDEOS", "Videos"), home.home() / "Filme");
  EXPECT_EQ(StandardFolders::userFolder("MUSIC", "Music"), home.home() / "Music");
}

}  // namespace
}  // namespace vesk
