#include "PlatformUI/DesktopTerminalLauncher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(DesktopTerminalLauncher, RunsTheScriptInTheFirstTerminalFound) {
  test::qtApp();
  test::TempHome home;
  // A fake terminal that runs what it is given, and a script that records that it ran.
  const fs::path bin = home.root() / "bin";
  const fs::path record = home.root() / "ran";
  test::writeText(bin / "xterm", "#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nshift\nexec \"$@\"\n");
  test::writeText(home.root() / "script", "#!/bin/sh\necho ran > '" + record.string() + ".tmp'\nmv '" +
                                               record.string() + ".tmp' '" + record.string() + "'\n");
  ::chmod((bin / "xterm").c_str(), 0755);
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
