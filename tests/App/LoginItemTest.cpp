/*
 * Checks the desktop file that starts a program at login: where it is written, what its Exec line
 * says and when it counts as enabled. Each test that touches files works in a temporary home, so
 * the entry file is absent until the test registers or writes it.
 */
#include <gtest/gtest.h>

#include "Platform/AutostartEntry.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

TEST(LoginItemTest, RegistersAnAutostartEntryAndRemovesIt) {
  test::TempHome home;
  auto entry = AutostartEntry::forThisMachine();
  EXPECT_TRUE(entry->isAvailable());
  EXPECT_FALSE(entry->isEnabled());
  entry->registerExecutable("/usr/local/bin/vesk");
  EXPECT_EQ(entry->entryFile(), home.root() / "config/autostart/app.halvendrik.Vesk.desktop");
  EXPECT_TRUE(entry->isEnabled());
  const std::string text = test::readText(entry->entryFile());
  EXPECT_NE(text.find("Exec=\"/usr/local/bin/vesk\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);

  entry->unregister();
  EXPECT_FALSE(entry->isEnabled());
  // Removing an entry that is already gone must not throw, so callers need not ask isEnabled()
  // first.
  EXPECT_NO_THROW(entry->unregister());
}

TEST(LoginItemTest, TheWidgetHostHasAnEntryOfItsOwnThatStartsItForLogin) {
  test::TempHome home;
  auto entry = AutostartEntry::forWidgetHost();
  entry->registerExecutable("/usr/bin/vesk-widgets");
  EXPECT_EQ(entry->entryFile(), home.root() / "config/autostart/app.halvendrik.Vesk.Widgets.desktop");
  const std::string text = test::readText(entry->entryFile());
  EXPECT_NE(text.find("Exec=\"/usr/bin/vesk-widgets\" \"--autostart\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=Vesk Widgets\n"), std::string::npos) << text;
  EXPECT_FALSE(AutostartEntry::forThisMachine()->isEnabled());  // the app's own entry is separate
}

TEST(LoginItemTest, QuotesUnusualPathsAsDesktopEntriesRequire) {
  const std::string text = AutostartEntry::entryText("/opt/my \"odd\" $dir\\/bin/vesk");
  // Two layers of escaping add up here. Exec quoting puts a backslash before a quote, a dollar
  // sign or a backslash, then the string value doubles each backslash. So $ ends up behind two
  // backslashes, and the single backslash in the path becomes four.
  EXPECT_NE(text.find("Exec=\"/opt/my \\\\\"odd\\\\\" \\\\$dir\\\\\\\\/bin/vesk\"\n"), std::string::npos) << text;
}

TEST(LoginItemTest, AHiddenOrDisabledEntryIsOff) {
  test::TempHome home;
  auto entry = AutostartEntry::forThisMachine();
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    // Each pass overwrites the same file. The entry exists and has an Exec line both times, so
    // only the added line can turn it off.
    test::writeText(entry->entryFile(), std::string("[Desktop Entry]\nExec=vesk\n") + line + "\n");
    EXPECT_FALSE(entry->isEnabled()) << line;
  }
}

}  // namespace
}  // namespace vesk
