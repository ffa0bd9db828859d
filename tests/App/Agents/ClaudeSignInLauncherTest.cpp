/*
 * Checks the script that signs the user in to the Claude command-line tool, and how it reaches a
 * terminal. The first test looks at the script's text and permissions; the second calls open()
 * with a fake terminal and real files. Since open() finishes in the background, that test waits
 * for the terminal to receive a script before it reads anything.
 */
#include "App/Agents/ClaudeSignInLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "App/FailureNotice.h"
#include "tests/support/FakeTerminalLauncher.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(ClaudeSignInLauncher, ScriptQuotesThePathAndIsPrivate) {
  test::TempHome home;
  // Inside single quotes the shell leaves $(...) alone. The quote in o'neil becomes '\\'': close
  // the quotes, add an escaped quote, open them again.
  const std::string claude = "/home/o'neil/bin/claude $(rm -rf ~)";
  EXPECT_EQ(ClaudeSignInLauncher::scriptText(claude),
            "#!/bin/sh\nclear\nexec '/home/o'\\''neil/bin/claude $(rm -rf ~)' auth login\n");
  const fs::path script = ClaudeSignInLauncher::writeScript(claude, home.root());
  EXPECT_EQ(script.filename(), "claude-sign-in.command");
  struct stat info{};
  ASSERT_EQ(::stat(script.c_str(), &info), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be exactly
  // 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(script.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The tool is found and the script written off the main thread; the terminal gets the script,
// and a terminal that does not start is told to the user as a failure notice.
TEST(ClaudeSignInLauncher, OpensTheSignInScriptOfTheInstalledToolInATerminal) {
  test::qtApp();
  for (const bool terminalStarts : {true, false}) {
    SCOPED_TRACE(terminalStarts);
    test::TempHome home;
    const fs::path claude = home.root() / "home/.local/bin/claude";
    test::writeText(claude, "#!/bin/sh\n");
    ::chmod(claude.c_str(), 0755);
    auto terminal = std::make_shared<test::FakeTerminalLauncher>();
    terminal->available = terminalStarts;
    auto notifier = std::make_shared<test::RecordingNotifier>();
    auto dependencies = ClaudeSignInLauncher::forThisMachine(notifier);
    // Only the failure report comes from the machine's own dependencies; the terminal and both
    // folders are the test's.
    ClaudeSignInLauncher launcher({terminal, home.root() / "home", home.root(), dependencies.reportFailure});
    launcher.open();
    ASSERT_TRUE(test::waitUntil([&] { return !terminal->scripts.empty(); }));
    EXPECT_EQ(test::readText(terminal->scripts.front()), ClaudeSignInLauncher::scriptText(claude.string()));
    // The script lies in a folder of its own directly below the given root.
    EXPECT_EQ(terminal->scripts.front().parent_path().parent_path(), home.root());
    if (terminalStarts) {
      EXPECT_TRUE(notifier->shown.empty());
    } else {
      ASSERT_EQ(notifier->shown.size(), 1u);
      EXPECT_EQ(notifier->shown[0].identifier, FailureNotice::kIdentifier);
      EXPECT_EQ(notifier->shown[0].title, "Claude sign-in did not open");
    }
  }
}
