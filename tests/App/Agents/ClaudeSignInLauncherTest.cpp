#include "App/Agents/ClaudeSignInLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/ChildProcess.h"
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

TEST(ClaudeSignInLauncher, RunsTheScriptInTheFirstTerminalFound) {
  test::TempHome home;
  // A fake claude that records its arguments, and a fake terminal that runs what it is given.
  const fs::path bin = home.root() / "bin";
  const fs::path record = home.root() / "claude-args";
  test::writeText(bin / "claude", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n");
  test::writeText(bin / "xterm", "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nshift\nexec \"$@\"\n");
  ::chmod((bin / "claude").c_str(), 0755);
  ::chmod((bin / "xterm").c_str(), 0755);

  const fs::path script = ClaudeSignInLauncher::writeScript((bin / "claude").string(), home.root());
  const pid_t terminal = ClaudeSignInLauncher::startTerminal(script, nullptr, bin.string());
  int status = -1;
  ASSERT_EQ(::waitpid(terminal, &status, 0), terminal);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::readText(record), "auth\nlogin\n");

  EXPECT_THROW(ClaudeSignInLauncher::startTerminal(script, nullptr, (home.root() / "empty").string()), std::runtime_error);
  const auto commands = ClaudeSignInLauncher::terminalCommands("/s", "my-term");
  EXPECT_EQ(commands.front(), (std::vector<std::string>{"my-term", "-e", "/s"}));
  EXPECT_EQ(commands[1], (std::vector<std::string>{"x-terminal-emulator", "-e", "/s"}));
}
