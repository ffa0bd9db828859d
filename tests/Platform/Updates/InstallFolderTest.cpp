/*
 * Checks the steps that put a new version in place: validating an unpacked install, copying it,
 * exchanging it with the current folder and starting the program again. Small shell scripts play
 * the installed programs, so a test can make one report a wrong version, fail or hang. The tests
 * use real folders and child processes, and each child started directly here is waited for before
 * its test ends.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "Platform/ChildProcessSpawn.h"
#include "Platform/Updates/FolderSwap.h"
#include "Platform/Updates/InstallTree.h"
#include "Platform/Updates/Relaunch.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdateArchives.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::writeInstall;
using test::writeProgram;

// Waits for a child and returns its decoded exit status. A signal can interrupt waitpid before the
// child has ended, so EINTR starts the wait again.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ChildProcessSpawn::decodeStatus(status);
}

TEST(InstallTree, ChecksThatEachProgramRunsAsTheSignedVersion) {
  test::TempHome home;
  using Problem = InstallTree::Problem;
  // Each case damages a complete install of version 2.0 in one way. An empty expected value means
  // that the check finds no problem.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::optional<Problem> expected;
  };
  const Case cases[] = {
      {"complete", [](const fs::path&) {}, std::nullopt},
      {"no bin folder", [](const fs::path& f) { fs::remove_all(f / "bin"); }, Problem::programMissing},
      {"hook missing", [](const fs::path& f) { fs::remove(f / "bin/vesk-hook"); }, Problem::programMissing},
      {"widgets a link",
       [](const fs::path& f) {
         // The link leads to a program that exists and runs, yet the result is programBroken, not
         // programMissing.
         fs::remove(f / "bin/vesk-widgets");
         fs::create_symlink("vesk", f / "bin/vesk-widgets");
       },
       Problem::programBroken},
      {"not executable", [](const fs::path& f) { fs::permissions(f / "bin/vesk", fs::perms(0644)); },
       Problem::programBroken},
      {"another version", [](const fs::path& f) { writeProgram(f / "bin/vesk", "echo 'vesk 1.9'"); },
       Problem::programBroken},
      {"fails", [](const fs::path& f) { writeProgram(f / "bin/vesk-hook", "echo 'vesk-hook 2.0'; exit 3"); },
       Problem::programBroken},
      {"hangs", [](const fs::path& f) { writeProgram(f / "bin/vesk-widgets", "exec sleep 60"); },
       Problem::programBroken},
  };
  int index = 0;
  for (const auto& c : cases) {
    // A numbered folder for each case keeps the damage of one out of the next.
    const auto folder = home.root() / ("install-" + std::to_string(index++));
    writeInstall(folder, "2.0");
    c.damage(folder);
    // The two-second limit matters for the hanging program: it would sleep for 60 seconds, so the
    // check has to give up on it and call it broken.
    EXPECT_EQ(InstallTree::check(folder, "2.0", 2s), c.expected) << c.name;
  }
}

TEST(InstallTree, TheBuiltHookAnswersAsTheCheckExpects) {
  const fs::path built = fs::path(VESK_BINARY_DIR) / "vesk-hook";
  if (!fs::exists(built)) GTEST_SKIP() << "vesk-hook is not built";
  test::TempHome home;
  for (const std::string& version : {std::string(VESK_VERSION), std::string("9.9")}) {
    const auto folder = home.root() / version;
    writeInstall(folder, version);  // the other two answer as that version
    fs::copy_file(built, folder / "bin/vesk-hook", fs::copy_options::overwrite_existing);
    // The real hook reports the version it was built with. In the 9.9 folder the two scripts agree
    // with the folder and the hook alone does not, which makes the install broken.
    const auto expected = version == VESK_VERSION ? std::nullopt : std::optional(InstallTree::Problem::programBroken);
    EXPECT_EQ(InstallTree::check(folder, version, 20s), expected) << version;
  }
}

TEST(InstallTree, CopiesFilesLinksAndModesIntoANewFolderOnly) {
  test::TempHome home;
  const auto source = home.root() / "unpacked";
  writeInstall(source, "2.0");
  // The copy must keep the link's stored text as it is, so the test reads the link back instead of
  // following it.
  fs::create_symlink("../bin/vesk", source / "share/vesk/program");
  const auto target = home.root() / "staged";
  InstallTree::copy(source, target);
  EXPECT_EQ(test::readText(target / "share/vesk/version"), "2.0");
  EXPECT_EQ(fs::read_symlink(target / "share/vesk/program"), "../bin/vesk");
  EXPECT_EQ(fs::status(target / "bin/vesk").permissions(), fs::perms(0755));
  EXPECT_EQ(InstallTree::check(target, "2.0", 5s), std::nullopt);
  EXPECT_THROW(InstallTree::copy(source, target), std::system_error);  // never into an existing one

  const auto fifo = source / "share/pipe";
  // A FIFO is neither a file, a folder nor a link. The copy must fail on it, not leave it out or
  // block while reading it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(InstallTree::copy(source, home.root() / "other"), std::system_error);
}

TEST(FolderSwap, ExchangesTwoFoldersInOneStepAndBackAgain) {
  test::TempHome home;
  const auto lib = home.root() / "prefix/lib";
  writeInstall(lib / "vesk", "1.0");
  writeInstall(lib / ".vesk-update", "2.0");
  // This file exists in the old version alone. Finding it under the other name later shows that
  // whole folders changed places and no files were merged.
  test::writeText(lib / "vesk/share/vesk/only-in-old", "");

  FolderSwap::exchange(lib, "vesk", ".vesk-update");
  EXPECT_EQ(test::readText(lib / "vesk/share/vesk/version"), "2.0");
  EXPECT_EQ(test::readText(lib / ".vesk-update/share/vesk/version"), "1.0");
  EXPECT_TRUE(fs::exists(lib / ".vesk-update/share/vesk/only-in-old"));

  FolderSwap::exchange(lib, "vesk", ".vesk-update");  // the rollback
  EXPECT_EQ(test::readText(lib / "vesk/share/vesk/version"), "1.0");
  EXPECT_EQ(test::readText(lib / ".vesk-update/share/vesk/version"), "2.0");

  // Nothing to exchange with, or names that would leave the folder: refused, nothing moves.
  EXPECT_THROW(FolderSwap::exchange(lib, "vesk", "missing"), std::system_error);
  // This path does resolve to the existing update folder, so the refusal can come only from the
  // form of the name.
  EXPECT_THROW(FolderSwap::exchange(lib, "vesk", "../lib/.vesk-update"), std::system_error);
  EXPECT_EQ(test::readText(lib / "vesk/share/vesk/version"), "1.0");
}

TEST(Relaunch, StartsTheProgramOnlyOnceTheOldProcessHasEnded) {
  test::TempHome home;
  // Values with quotes, spaces and "$" reach the script as parameters, never as script text.
  const auto folder = home.root() / "it's a $HOME \"dir\"";
  // The marker lies outside the oddly named folder, because its path is put in single quotes in
  // the script below and the apostrophe in that name would end them early.
  const auto marker = home.root() / "started";
  writeProgram(folder / "vesk", "echo started > '" + marker.string() + "'");

  // A sleeping process plays the old program. It lasts 60 seconds, so it is still alive when the
  // test looks for the marker.
  ChildProcessSpawn::Request old;
  old.executable = "/bin/sleep";
  old.arguments = {"60"};
  const pid_t oldPid = ChildProcessSpawn::spawn(old);
  const pid_t relaunch = Relaunch::start(oldPid, folder / "vesk");
  // While the old process lives the script only waits.
  EXPECT_EQ(kill(relaunch, 0), 0);
  EXPECT_FALSE(fs::exists(marker));

  ASSERT_EQ(kill(oldPid, SIGKILL), 0);
  // A killed child keeps its process id until its parent collects it, so anything that looks for
  // the id would still find it. This wait has to come before the wait for the relaunch.
  waitFor(oldPid);
  EXPECT_EQ(waitFor(relaunch), 0);  // the script became the program, which has run
  EXPECT_EQ(test::readText(marker), "started\n");
}

}  // namespace
}  // namespace vesk
