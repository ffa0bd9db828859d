#include "App/Agents/ClaudeSignInLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/FakeTerminalLauncher.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(ClaudeSignInLauncher, ScriptQuotesThePathAndIsPrivate) {
  test::TempHome home;
  const std::string claude = "/home/o'neil/bin/claude $(rm -rf ~)";
  EXPECT_EQ(ClaudeSignInLauncher::scriptText(claude),
            "#!/bin/sh\nclear\nexec '/home/o'\\''neil/bin/claude $(rm -rf ~)' auth login\n");
  const fs::path script = ClaudeSignInLauncher::writeScript(claude, home.root());
  EXPECT_EQ(script.filename(), "claude-sign-in.command");
  struct stat info{};
  ASSERT_EQ(::stat(script.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(script.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The tool is found and the script written off the main thread; the terminal gets the script.
TEST(ClaudeSignInLauncher, OpensTheSignInScriptOfTheInstalledToolInATerminal) {
  test::qtApp();
  test::TempHome home;
  const fs::path claude = home.root() / "home/.local/bin/claude";
  test::writeText(claude, "#!/bin/sh\n");
  ::chmod(claude.c_str(), 0755);
  auto terminal = std::make_shared<test::FakeTerminalLauncher>();
  ClaudeSignInLauncher launcher({terminal, home.root() / "home", home.root()});
  launcher.open();
  ASSERT_TRUE(test::waitUntil([&] { return !terminal->scripts.empty(); }));
  EXPECT_EQ(test::readText(terminal->scripts.front()), ClaudeSignInLauncher::scriptText(claude.string()));
  EXPECT_EQ(terminal->scripts.front().parent_path().parent_path(), home.root());
}
