#include "Platform/Cleanup/CleanupProcessReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/support/FakeTree.h"

namespace vesk {
namespace {

constexpr std::uint32_t kUser = 1000;

// A process in a fixture /proc: its status with the user ids, its stat with flags and start
// time (in clock ticks), and its comm.
void process(test::FakeTree& proc, int pid, std::uint32_t uid, unsigned long long startTicks,
             unsigned long flags = 0, const std::string& statusPadding = {}) {
  const std::string id = std::to_string(pid);
  proc.write(id + "/status", "Name:\tworker\n" + statusPadding + "Uid:\t" + std::to_string(uid) + "\t" +
                                 std::to_string(uid) + "\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\n");
  proc.write(id + "/stat", id + " (a (b) c) S 1 1 1 0 -1 " + std::to_string(flags) +
                               " 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(startTicks) + " 0 0\n");
  proc.write(id + "/comm", "worker\n");
}

CleanupProcessSnapshot started(int pid, unsigned long long ticks) {
  static const auto hertz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  return {pid, kUser, ticks / hertz, (ticks % hertz) * 1000000 / hertz};
}

TEST(CleanupProcessReader, ListsTheUsersProcessesAndReadsTheirStateAfresh) {
  test::FakeTree proc;
  process(proc, 10, kUser, 500);
  process(proc, 11, 0, 600);                              // another user
  process(proc, 12, kUser, 700, 0x00200000);              // a kernel thread
  process(proc, 13, kUser, 800, 0, std::string(9000, '#') + "\n");  // status longer than one read
  const CleanupProcessReader reader(proc.root());
  const auto ids = reader.processIDs(kUser);
  ASSERT_TRUE(ids);
  EXPECT_EQ(std::set<std::int32_t>(ids->begin(), ids->end()), (std::set<std::int32_t>{10, 13}));

  // Between the listing and the state reads, one process restarts and another ends.
  process(proc, 10, kUser, 900);
  proc.remove("13");
  struct Case {
    const char* name;
    std::int32_t pid;
    CleanupProcessState::Kind kind;
    CleanupProcessSnapshot snapshot;
  } const cases[] = {
      {"first read: as listed", 10, CleanupProcessState::Kind::active, started(10, 500)},
      {"first read: as listed, though gone since", 13, CleanupProcessState::Kind::active, started(13, 800)},
      {"read again: restarted", 10, CleanupProcessState::Kind::active, started(10, 900)},
      {"read again: gone", 13, CleanupProcessState::Kind::gone, {}},
      {"never listed", 11, CleanupProcessState::Kind::active, {11, 0, started(11, 600).seconds,
                                                                 started(11, 600).microseconds}},
  };
  for (const auto& c : cases) {
    const auto state = reader.state(c.pid);
    EXPECT_EQ(state.kind, c.kind) << c.name;
    EXPECT_EQ(state.snapshot, c.snapshot) << c.name;
  }
  // A new listing replaces what the last one read.
  ASSERT_TRUE(reader.processIDs(kUser));
  process(proc, 10, kUser, 1000);
  ASSERT_TRUE(reader.processIDs(kUser));
  EXPECT_EQ(reader.state(10).snapshot, started(10, 1000));
}

TEST(CleanupProcessReader, NamesOnlyAProcessWhoseFilesCannotBeRead) {
  test::FakeTree proc;
  process(proc, 20, kUser, 1);
  proc.write("20/fd/.keep", "");
  process(proc, 21, kUser, 1);
  proc.write("21/fd", "not a folder");
  const CleanupProcessReader reader(proc.root());
  const auto readable = reader.files(20);
  EXPECT_EQ(readable.kind, CleanupProcessFiles::Kind::read);
  EXPECT_EQ(readable.name, "");
  const auto unreadable = reader.files(21);
  EXPECT_EQ(unreadable.kind, CleanupProcessFiles::Kind::unreadable);
  EXPECT_EQ(unreadable.name, "worker");
  EXPECT_EQ(reader.files(22).kind, CleanupProcessFiles::Kind::gone);
}

}  // namespace
}  // namespace vesk
