/*
 * Exercises the JSON settings store on real files: typed reads, writers in several processes,
 * background writes, unreadable or damaged files, and the read cache. Each test works in a
 * temporary home and often opens a second store on the same file to see what has reached the disk.
 * In the immediate mode a set that cannot be written throws; in background mode the change stays
 * in memory and flush tells whether it was written. HeldLock keeps background writes waiting, so
 * that pending changes can be observed.
 */
#include "Platform/Defaults.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// Finds copies set aside for a file by their prefix in the same folder, for example names starting
// with "defaults.json.damaged-". Whatever follows the prefix is not checked.
std::vector<fs::path> asideFiles(const fs::path& file) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-")) found.push_back(entry.path());
  }
  return found;
}

}  // namespace

TEST(Defaults, TypedValuesRejectWrongTypes) {
  test::TempHome home;
  Defaults defaults(home.root() / "cfg/defaults.json");
  EXPECT_FALSE(defaults.boolValue("flag"));
  defaults.set("flag", true);
  defaults.set("count", 3);
  defaults.set("name", "x");
  EXPECT_EQ(defaults.boolValue("flag"), true);
  EXPECT_EQ(defaults.integerValue("count"), 3);
  // An integer also reads as a double, 3 giving 3.0, but a string is never converted to a bool or
  // a number.
  EXPECT_EQ(defaults.doubleValue("count"), 3.0);
  EXPECT_FALSE(defaults.boolValue("name"));
  EXPECT_FALSE(defaults.integerValue("name"));
  defaults.remove("flag");
  EXPECT_FALSE(defaults.value("flag"));
  struct stat info{};
  stat(defaults.file().c_str(), &info);
  // The mask drops the file type and keeps the permission bits: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Defaults, DamagedFileReadsAsEmptyAndIsReplacedOnWrite) {
  test::TempHome home;
  auto file = home.root() / "defaults.json";
  test::writeText(file, "[1,2");
  Defaults defaults(file);
  EXPECT_TRUE(defaults.snapshot().empty());
  defaults.set("a", 1);
  EXPECT_EQ(defaults.integerValue("a"), 1);
}

// Four forked children add 25 keys each to one file. A writer that saved from an outdated copy
// would drop keys another child had just added, so the final count must be 4 * 25 = 100.
TEST(Defaults, WritersInSeveralProcessesLoseNoKey) {
  for (auto writes : {Defaults::Writes::now, Defaults::Writes::inBackground}) {
    SCOPED_TRACE(writes == Defaults::Writes::now ? "now" : "in the background");
    test::TempHome home;
    auto file = home.root() / "defaults.json";
    constexpr int kChildren = 4, kKeys = 25;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
      pid_t pid = fork();
      if (pid == 0) {
        // _exit runs no destructors, so the inner block has to destroy the store first. Leaving
        // this way also keeps the child from returning into the test runner and from destroying
        // the temporary home it shares with its parent.
        bool written = false;
        {
          Defaults own(file, writes);
          for (int k = 0; k < kKeys; ++k) own.set("k" + std::to_string(c) + "-" + std::to_string(k), k);
          written = own.flush();
        }
        _exit(written ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      // Minus one does not decode as a normal exit, so a waitpid that fails also fails the check.
      int status = -1;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Defaults(file).snapshot().size(), static_cast<size_t>(kChildren * kKeys));
  }
}

namespace {

// Holds the suite's advisory lock as another process would, so background writes wait.
class HeldLock {
 public:
  // flock belongs to the open file description, so this lock conflicts with a separate open of the
  // same file even within one process. O_CREAT makes the lock file but not its folder, which must
  // already exist. Closing the descriptor releases the lock.
  explicit HeldLock(const fs::path& file)
      : fd_(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// While another process holds the lock, a change returns at once and is seen by this object;
// the file gets every change, in order, together with what the other process wrote.
TEST(Defaults, BackgroundChangesAreSeenAtOnceAndReachTheFileInOrder) {
  test::TempHome home;
  const auto file = home.root() / "cfg/defaults.json";
  Defaults other(file);
  other.set("theirs", "kept");
  other.set("replaced", 1);
  Defaults defaults(file, Defaults::Writes::inBackground);
  {
    HeldLock lock(file);
    defaults.set("replaced", 2);
    defaults.set("count", 1);
    defaults.set("count", 2);
    defaults.set("gone", true);
    defaults.remove("gone");
    defaults.setDate("at", Dates::fromSecondsSince1970(1'700'000'000));
    EXPECT_EQ(defaults.integerValue("replaced"), 2);
    EXPECT_EQ(defaults.integerValue("count"), 2);
    EXPECT_FALSE(defaults.value("gone"));
    EXPECT_EQ(defaults.stringValue("theirs"), "kept");
    // The four keys are "theirs", "replaced", "count" and "at"; "gone" was set and removed again
    // while still pending.
    EXPECT_EQ(defaults.snapshot().size(), 4u);
    // A fresh store knows nothing of the pending changes, so it shows what the file itself holds.
    EXPECT_EQ(Defaults(file).integerValue("replaced"), 1);  // nothing written yet
  }
  // The flush stands after the block because writing needs the lock, which this same thread was
  // holding until then.
  EXPECT_TRUE(defaults.flush());
  const auto at = Defaults::dateJson(Dates::fromSecondsSince1970(1'700'000'000));
  const nlohmann::json expected = {{"theirs", "kept"}, {"replaced", 2}, {"count", 2}, {"at", at}};
  EXPECT_EQ(Defaults(file).snapshot(), expected);
  EXPECT_EQ(defaults.snapshot(), expected);

  // A key another process writes later is seen too; ours stay.
  other.set("later", 3);
  EXPECT_EQ(defaults.integerValue("later"), 3);
  EXPECT_EQ(defaults.integerValue("count"), 2);
}

TEST(Defaults, ABackgroundSuiteWritesWhatIsPendingWhenItGoes) {
  test::TempHome home;
  const auto file = home.root() / "defaults.json";
  {
    Defaults defaults(file, Defaults::Writes::inBackground);
    // Declared after the store, the lock is destroyed before it, so the store's destructor can
    // take the lock and write the pending change. In the opposite order the destructor would wait
    // for a lock released only after it had finished.
    HeldLock lock(file);
    defaults.set("last", "change");
  }
  EXPECT_EQ(Defaults(file).stringValue("last"), "change");
}

// A background write that fails loses nothing: the change stays in memory, the file as it was,
// and the next flush writes it once the file can be read again.
TEST(Defaults, AFailedBackgroundWriteKeepsTheChangeAndWritesItLater) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> plant;  // returns what to remove to mend it
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& f) { mkfifo(f.c_str(), 0600); return f; }},
      {"folder", [](const fs::path& f) { fs::create_directory(f); return f; }},
      {"too large",
       [](const fs::path& f) {
         test::writeText(f, "{\"kept\": true}");
         fs::resize_file(f, Defaults::kMaxFileBytes + 1);
         return f;
       }},
      {"lock is a link",
       [](const fs::path& f) {
         const fs::path lock = f.string() + ".lock";
         fs::create_symlink(f.parent_path() / "victim", lock);
         return lock;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    const auto file = home.root() / "defaults.json";
    const auto planted = c.plant(file);
    // symlink_status reports a missing file as a type of its own instead of throwing. In the case
    // with the linked lock, the later comparison therefore proves that no settings file has
    // appeared.
    const auto before = fs::symlink_status(file).type();
    Defaults defaults(file, Defaults::Writes::inBackground);
    defaults.set("new", 1);
    EXPECT_EQ(defaults.integerValue("new"), 1);
    EXPECT_FALSE(defaults.flush());
    EXPECT_EQ(defaults.integerValue("new"), 1);
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.root() / "victim")));
    EXPECT_TRUE(asideFiles(file).empty());

    // remove_all clears a file, a fifo or a folder alike, and removes a link itself, not its
    // target.
    fs::remove_all(planted);
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(Defaults(file).integerValue("new"), 1);
  }
}

// A file that cannot be read must never be replaced by one holding only the new key.
TEST(Defaults, UnreadableFileFailsTheUpdateAndStaysUntouched) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    ReadFailure::Kind kind;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& f) { mkfifo(f.c_str(), 0600); }, ReadFailure::Kind::notRegularFile},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, ReadFailure::Kind::notRegularFile},
      {"too large",
       [](const fs::path& f) {
         test::writeText(f, "{\"kept\": true}");
         fs::resize_file(f, Defaults::kMaxFileBytes + 1);
       },
       ReadFailure::Kind::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    const auto file = home.root() / "defaults.json";
    c.plant(file);
    const auto before = fs::symlink_status(file);
    // Only a regular file has a size to compare; asking for that of a fifo would throw.
    const auto sizeBefore = fs::is_regular_file(before) ? fs::file_size(file) : 0;
    Defaults defaults(file);
    // A read of an unreadable file gives no value and does not throw; only the update below
    // reports the failure.
    EXPECT_FALSE(defaults.boolValue("kept"));
    try {
      defaults.set("new", 1);
      ADD_FAILURE() << "the update went through";
    } catch (const Defaults::ReadError& error) {
      EXPECT_EQ(error.failure.kind, c.kind);
      if (c.kind == ReadFailure::Kind::tooLarge) {
        EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos);
      }
    }
    EXPECT_EQ(fs::symlink_status(file).type(), before.type());
    if (fs::is_regular_file(before)) {
      EXPECT_EQ(fs::file_size(file), sizeBefore);
    }
    EXPECT_TRUE(asideFiles(file).empty());
  }
}

TEST(Defaults, DamagedFileIsKeptAsideBeforeBeingReplaced) {
  // The balanced brackets are well-formed JSON, but nested so deeply that plain recursion could
  // exhaust the stack. Like "[1, 2]", the text has an array at the top where the store needs an
  // object, so it counts as damaged.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  for (const std::string& damaged : {std::string("{\"cut\": "), std::string("[1, 2]"), deep})
  for (auto writes : {Defaults::Writes::now, Defaults::Writes::inBackground}) {
    SCOPED_TRACE(damaged.substr(0, 10));
    SCOPED_TRACE(writes == Defaults::Writes::now ? "now" : "in the background");
    test::TempHome home;
    const auto file = home.root() / "defaults.json";
    test::writeText(file, damaged);
    Defaults defaults(file, writes);
    EXPECT_TRUE(defaults.snapshot().empty());
    defaults.set("a", 1);
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(Defaults(file).snapshot(), nlohmann::json({{"a", 1}}));
    const auto aside = asideFiles(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readText(aside.front()), damaged);
  }
}

TEST(Defaults, LockFileIsNeverCreatedThroughALink) {
  test::TempHome home;
  const auto file = home.root() / "defaults.json";
  const auto victim = home.root() / "victim";
  // The link's target does not exist. Opening the lock with O_CREAT would create it if the link
  // were followed.
  fs::create_symlink(victim, file.string() + ".lock");
  Defaults defaults(file);
  EXPECT_THROW(defaults.set("a", 1), std::system_error);
  EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
  EXPECT_FALSE(fs::exists(file));
}

TEST(Defaults, ReadsComeFromTheCacheUntilTheFileChanges) {
  test::TempHome home;
  const auto file = home.root() / "defaults.json";
  Defaults reader(file);
  Defaults writer(file);
  writer.set("n", 1);
  EXPECT_EQ(reader.integerValue("n"), 1);

  // Same inode, size and modification time: the reader keeps what it parsed.
  struct stat before{};
  stat(file.c_str(), &before);
  {
    std::fstream overwrite(file, std::ios::in | std::ios::out);
    overwrite.seekp(static_cast<std::streamoff>(test::readText(file).find('1')));
    overwrite << '7';
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // Writing the digit moved the modification time, which would make the reader parse again, so the
  // old times are put back to the nanosecond. The block above closes the stream first; a write
  // flushed later would move the time once more. The file now says 7 while the reader still
  // answers 1.
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  EXPECT_EQ(reader.integerValue("n"), 1);

  // Any other writer's change is seen on the next read.
  writer.set("n", 2);
  EXPECT_EQ(reader.integerValue("n"), 2);
  fs::remove(file);
  EXPECT_FALSE(reader.integerValue("n"));
}
