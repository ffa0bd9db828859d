/*
 * Checks which strings count as desktop session ids, and how a CLI session id is turned into a
 * desktop id by searching JSON files below a root folder. The lookup tests build their own small
 * tree in a temporary home and hand its root to desktopID, so they share no files. A search
 * without a usable match ends in nullopt, also when the root itself does not exist.
 */
#include "Core/Agents/ClaudeDesktopSessions.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(ClaudeDesktopSessions, DesktopIDRule) {
  // The part after the prefix must hold 1 to 64 characters: none and 65 are refused, 64 passes.
  EXPECT_FALSE(ClaudeDesktopSessions::isValidDesktopID("local_"));
  EXPECT_TRUE(ClaudeDesktopSessions::isValidDesktopID("local_" + std::string(64, 'a')));
  EXPECT_FALSE(ClaudeDesktopSessions::isValidDesktopID("local_" + std::string(65, 'a')));
  EXPECT_TRUE(ClaudeDesktopSessions::isValidDesktopID("local_Ab-09"));
  // The underscore belongs to the prefix alone, the prefix is case-sensitive, and a letter of two
  // UTF-8 bytes is no more welcome than a dot or a slash.
  for (const char* bad : {"local_a_b", "local_a.b", "local_a/b", "Local_ab", "ab", "local_\xC3\xA9"}) {
    EXPECT_FALSE(ClaudeDesktopSessions::isValidDesktopID(bad)) << bad;
  }
}

TEST(ClaudeDesktopSessions, FindsTheDesktopSessionOfACLISession) {
  test::TempHome home;
  fs::path root = home.root() / "sessions";
  auto meta = [&](const fs::path& relative, const std::string& json) { test::writeText(root / relative, json); };
  meta("a/local_1.json", R"({"sessionId":"local_first","cliSessionId":"other"})");
  // Names cli-1 but carries an id the rule above refuses, so the search must pass over it, in
  // whatever order the folders are read, and still reach local_4.json.
  meta("b/local_2.json", R"({"sessionId":"local_bad_id","cliSessionId":"cli-1"})");
  meta("b/local_3.json", "not json");
  meta("c/local_4.json", R"({"sessionId":"local_good","cliSessionId":"cli-1","extra":[1]})");
  // From here each file has a CLI id of its own, so a failure in the loop below tells which rule
  // broke: hidden folder, hidden file, other prefix, upper-case extension or a numeric sessionId.
  meta(".hidden/local_5.json", R"({"sessionId":"local_hidden","cliSessionId":"cli-2"})");
  meta("d/.local_6.json", R"({"sessionId":"local_hidden2","cliSessionId":"cli-3"})");
  meta("d/remote_7.json", R"({"sessionId":"local_remote","cliSessionId":"cli-4"})");
  meta("d/local_8.JSON", R"({"sessionId":"local_upper","cliSessionId":"cli-5"})");
  meta("d/local_9.json", R"({"sessionId":7,"cliSessionId":"cli-6"})");

  EXPECT_EQ(ClaudeDesktopSessions::desktopID("cli-1", root), "local_good");
  for (const char* none : {"cli-2", "cli-3", "cli-4", "cli-5", "cli-6", "missing"}) {
    EXPECT_EQ(ClaudeDesktopSessions::desktopID(none, root), std::nullopt) << none;
  }
  EXPECT_EQ(ClaudeDesktopSessions::desktopID("cli-1", root / "missing"), std::nullopt);
}

TEST(ClaudeDesktopSessions, NeverFollowsSymbolicLinks) {
  test::TempHome home;
  fs::path root = home.root() / "sessions";
  fs::path outside = home.root() / "outside";
  test::writeText(outside / "local_1.json", R"({"sessionId":"local_linked","cliSessionId":"cli-1"})");
  fs::create_directories(root);
  // Both links lead to a file that would match, so only refusing the links can give nullopt.
  fs::create_directory_symlink(outside, root / "linked-folder");
  fs::create_symlink(outside / "local_1.json", root / "local_2.json");
  EXPECT_EQ(ClaudeDesktopSessions::desktopID("cli-1", root), std::nullopt);
}

TEST(ClaudeDesktopSessions, TheDesktopAppHasNoFolderOnLinux) {
  test::TempHome home;
  EXPECT_TRUE(ClaudeDesktopSessions::defaultRoot().string().starts_with(home.root().string()));
  EXPECT_EQ(ClaudeDesktopSessions::desktopID("cli-1", ClaudeDesktopSessions::defaultRoot()), std::nullopt);
}
