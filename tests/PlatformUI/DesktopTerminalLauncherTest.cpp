#include "PlatformUI/DesktopTerminalLauncher.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {
// A terminal that runs what follows its "-e", in `bin`.
void writeFakeXterm(const fs::path& bin) {
  test::writeText(bin / "xterm", "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nshift\nexec \"$@\"\n");
  ::chmod((bin / "xterm").c_str(), 0755);
}
}  // namespace

TEST(DesktopTerminalLauncher, RunsTheScriptInTheFirstTerminalFound) {
  test::qtApp();
  test::TempHome home;
  // A fake terminal that runs what it is given, and a script that records that it ran.
  const fs::path bin = home.root() / "bin";
  const fs::path record = home.root() / "ran";
  writeFakeXterm(bin);
  test::writeText(home.root() / "script", "#!/bin/sh\necho ran > '" + record.string() + ".tmp'\nmv '" +
                                               record.string() + ".tmp' '" + record.string() + "'\n");
  ::chmod((home.root() / "script").c_str(), 0755);

  DesktopTerminalLauncher launcher({"", "relative/bin:" + bin.string()});
  EXPECT_TRUE(launcher.isAvailable());
  ASSERT_TRUE(launcher.run(home.root() / "script"));
  EXPECT_TRUE(test::waitUntil([&] { return fs::exists(record); }));

  DesktopTerminalLauncher none({"", (home.root() / "empty").string()});
  EXPECT_FALSE(none.isAvailable());
  EXPECT_FALSE(none.run(home.root() / "script"));
  DesktopTerminalLauncher named({(bin / "xterm").string(), ""});  // $TERMINAL as a path
  EXPECT_TRUE(named.isAvailable());
}

TEST(DesktopTerminalLauncher, EachTerminalTakesTheScriptItsOwnWay) {
  const auto commands = DesktopTerminalLauncher::commands("/s", "my-term");
  EXPECT_EQ(commands.front(), (std::vector<std::string>{"my-term", "-e", "/s"}));
  EXPECT_EQ(commands[1], (std::vector<std::string>{"x-terminal-emulator", "-e", "/s"}));
  EXPECT_EQ(commands[2], (std::vector<std::string>{"gnome-terminal", "--", "/s"}));
  EXPECT_EQ(DesktopTerminalLauncher::commands("/s", "").front(),
            (std::vector<std::string>{"x-terminal-emulator", "-e", "/s"}));
}

// An agent's prompt reaches the program as one argument, whatever shell syntax it holds.
TEST(DesktopTerminalLauncher, AProgramGetsEachArgumentAsItStands) {
  test::qtApp();
  test::TempHome home;
  const fs::path bin = home.root() / "bin";
  const fs::path record = home.root() / "arguments";
  writeFakeXterm(bin);
  // Records its argument count and its first argument, then publishes the record by rename.
  test::writeText(bin / "agent", "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" + record.string() + ".tmp'\nmv '" +
                                     record.string() + ".tmp' '" + record.string() + "'\n");
  ::chmod((bin / "agent").c_str(), 0755);
  const std::string prompt = "CPU at 98%; `touch " + (home.root() / "pwned").string() + "` $(id) \"quoted\" 'single'\nnext";

  DesktopTerminalLauncher launcher({"", bin.string()});
  ASSERT_TRUE(launcher.runProgram({(bin / "agent").string(), prompt}, {}));
  ASSERT_TRUE(test::waitUntil([&] { return fs::exists(record); }));
  EXPECT_EQ(test::readText(record), "1\n" + prompt);
  EXPECT_FALSE(fs::exists(home.root() / "pwned"));
}

// The answer is kept between repaints, yet a terminal installed or removed later is seen.
TEST(DesktopTerminalLauncher, TheAnswerFollowsTerminalsInstalledAndRemoved) {
  test::TempHome home;
  const fs::path bin = home.root() / "bin";
  fs::create_directories(bin);
  // Each change moves the folder's time on explicitly, as a change within one clock tick would not.
  int second = 1;
  const auto touchFolder = [&] {
    const timespec times[2] = {{second, 0}, {second, 0}};
    ++second;
    ASSERT_EQ(::utimensat(AT_FDCWD, bin.c_str(), times, 0), 0);
  };
  touchFolder();
  DesktopTerminalLauncher launcher({"", bin.string()});
  EXPECT_FALSE(launcher.isAvailable());
  writeFakeXterm(bin);
  touchFolder();
  EXPECT_TRUE(launcher.isAvailable());
  EXPECT_TRUE(launcher.isAvailable());
  fs::remove(bin / "xterm");
  touchFolder();
  EXPECT_FALSE(launcher.isAvailable());
  // A search folder created after the first answer counts as well.
  const fs::path later = home.root() / "later";
  DesktopTerminalLauncher twoFolders({"", bin.string() + ":" + later.string()});
  EXPECT_FALSE(twoFolders.isAvailable());
  writeFakeXterm(later);
  EXPECT_TRUE(twoFolders.isAvailable());
}
