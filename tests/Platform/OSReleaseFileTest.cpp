/*
 * Checks how a system name is picked out of os-release text, first on strings and then through a
 * file. Without a usable name the answer is Linux.
 */
#include "Platform/OSReleaseFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempHome.h"

namespace vesk {
namespace {

TEST(OSReleaseFile, NamesThePrettyNameThenTheNameThenLinux) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40'\nNAME=Fedora", "Fedora Linux 40"},
      {"ID=arch\nNAME=Arch Linux\n", "Arch Linux"},
      {"PRETTY_NAME=\nNAME=\"Void\"\n", "Void"},
      {"PRETTY_NAME=\"unbalanced\n", "\"unbalanced"},
      {"ID=alpine\n", "Linux"},
      {"", "Linux"},
  };
  for (const auto& c : cases) EXPECT_EQ(OSReleaseFile::nameIn(c.text), c.name) << c.text;
}

TEST(OSReleaseFile, ReadsItsFileAndAnswersLinuxWithoutOne) {
  test::TempHome home;
  const auto file = home.root() / "os-release";
  OSReleaseFile release(file);
  EXPECT_FALSE(release.isAvailable());
  EXPECT_EQ(release.name(), "Linux");
  test::writeText(file, "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  // The same object sees a file written after it was made, so it does not hold on to the earlier
  // answer.
  EXPECT_TRUE(release.isAvailable());
  EXPECT_EQ(release.name(), "Debian GNU/Linux 12 (bookworm)");
  // A pipe at the path must not hold the caller.
  const auto pipe = home.root() / "pipe";
  // Nobody writes to this pipe, so an ordinary blocking open for reading would wait without end.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(OSReleaseFile(pipe).name(), "Linux");
}

}  // namespace
}  // namespace vesk
