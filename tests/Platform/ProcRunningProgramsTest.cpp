/*
 * Checks which processes can be pinned, using real sleeping processes and the real /proc. A
 * process qualifies by its executable's full path and its user, and each one must have started
 * before its pid is tried. Pinning only takes hold of a process, so the tests also check that it
 * still runs afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/ProcRunningPrograms.h"
#include "tests/support/SleepingProcess.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(ProcRunningPrograms, PinsOnlyThisUsersProcessRunningTheExactExecutable) {
  test::TempHome home;
  ProcRunningPrograms programs("/proc");
  EXPECT_TRUE(programs.isAvailable());
  EXPECT_FALSE(ProcRunningPrograms(home.root() / "no-proc").isAvailable());
  const fs::path ours = home.root() / "prefix/bin/vesk-widgets";
  test::SleepingProcess host(ours);
  // It has the same file name in another folder, so a match on the name alone would pin it by
  // mistake.
  test::SleepingProcess namesake(home.root() / "elsewhere/vesk-widgets");
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(namesake.started());

  auto pinned = programs.pin(host.pid(), ours);
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->pid(), host.pid());
  EXPECT_FALSE(programs.pin(namesake.pid(), ours));
  EXPECT_FALSE(programs.pin(::getpid(), ours)) << "never this process";
  EXPECT_FALSE(programs.pin(host.pid(), ""));
  EXPECT_FALSE(programs.pin(0, ours));
  EXPECT_TRUE(host.running());
  EXPECT_TRUE(namesake.running());
}

TEST(ProcRunningPrograms, PinsAProcessWhoseExecutableWasReplacedByAnUpdate) {
  test::TempHome home;
  const fs::path ours = home.root() / "prefix/bin/vesk-widgets";
  test::SleepingProcess stale(ours);
  ASSERT_TRUE(stale.started());
  // Linux keeps a running program whose file was removed, but its /proc exe link then reads as the
  // old path with " (deleted)" added. A plain comparison with the path would miss it.
  fs::remove(ours);
  EXPECT_TRUE(ProcRunningPrograms("/proc").pin(stale.pid(), ours));
}

// Root may signal anyone: another user's process running the same path is still not ours.
TEST(ProcRunningPrograms, AnotherUsersProcessIsNeverPinned) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  test::TempHome home;
  // The other user has to pass through this folder to start the executable; search permission is
  // enough for that, without letting them list it.
  fs::permissions(home.root(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path ours = home.root() / "prefix/bin/vesk-widgets";
  test::SleepingProcess theirs(ours, 65534);
  ASSERT_TRUE(theirs.started());
  EXPECT_FALSE(ProcRunningPrograms("/proc").pin(theirs.pid(), ours));
  EXPECT_TRUE(theirs.running());
}

}  // namespace
}  // namespace vesk
