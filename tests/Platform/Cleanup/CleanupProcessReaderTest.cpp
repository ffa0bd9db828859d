#include "Platform/Cleanup/CleanupProcessReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tests/support/FakeTree.h"
#include "tests/support/ChildProcess.h"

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

// Where the kernel cannot compare a thread's descriptors and folders with its process's (a
// fixture tree), every thread's own are read.
TEST(CleanupProcessReader, ReadsEachThreadsDescriptorsAndFoldersWhereTheyCannotBeCompared) {
  test::FakeTree proc;
  test::FakeTree files;
  files.write("process", "p").write("thread-file", "t");
  std::filesystem::create_directories(files.root() / "thread-folder");
  process(proc, 40, kUser, 1);
  proc.write("40/fd/.keep", "");
  std::filesystem::create_symlink(files.root() / "process", proc.root() / "40/fd/3");
  proc.write("40/task/40/fd/.keep", "");
  proc.write("40/task/41/fd/.keep", "");
  std::filesystem::create_symlink(files.root() / "thread-file", proc.root() / "40/task/41/fd/7");
  std::filesystem::create_directory_symlink(files.root() / "thread-folder", proc.root() / "40/task/41/cwd");

  const auto read = CleanupProcessReader(proc.root()).files(40);
  ASSERT_EQ(read.kind, CleanupProcessFiles::Kind::read);
  for (const char* held : {"process", "thread-file", "thread-folder"}) {
    struct stat st {};
    ASSERT_EQ(::stat((files.root() / held).c_str(), &st), 0);
    EXPECT_NE(std::find(read.identities.begin(), read.identities.end(), CleanupIdentity{st.st_dev, st.st_ino}),
              read.identities.end())
        << held;
  }
}

TEST(CleanupProcessReader, AZombieIsGoneUnlessItsOtherThreadsRun) {
  struct Case {
    const char* state;
    int threads;
    CleanupProcessState::Kind kind;
  } const cases[] = {
      {"Z", 1, CleanupProcessState::Kind::gone},
      {"X", 1, CleanupProcessState::Kind::gone},
      {"Z", 3, CleanupProcessState::Kind::active},  // only its main thread has ended
      {"S", 1, CleanupProcessState::Kind::active},
  };
  for (const auto& c : cases) {
    test::FakeTree proc;
    process(proc, 30, kUser, 1);
    proc.write("30/stat", std::string("30 (w) ") + c.state + " 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 " +
                              std::to_string(c.threads) + " 0 100 0 0\n");
    EXPECT_EQ(CleanupProcessReader(proc.root()).state(30).kind, c.kind) << c.state << " " << c.threads;
  }
}

// A child of the test, as `user` when given, that runs until the test ends it.
class Child {
 public:
  enum class Main { runs, ends };  // whether its main thread ends, another one running on

  explicit Child(std::optional<uid_t> user = std::nullopt, Main main = Main::runs) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      if (user && (::setresgid(*user, *user, *user) != 0 || ::setresuid(*user, *user, *user) != 0)) ::_exit(1);
      static int readyEnd;
      readyEnd = ready[1];
      const auto run = [](void*) -> void* {
        char byte = 1;
        (void)!::write(readyEnd, &byte, 1);
        for (;;) ::pause();
      };
      if (main == Main::runs) run(nullptr);
      // The other thread tells the test once the main thread has ended, which its stat shows.
      static pid_t self;
      self = ::getpid();
      const auto waitForMain = [](void*) -> void* {
        const std::string stat = "/proc/" + std::to_string(self) + "/stat";
        for (;;) {
          std::string line;
          std::getline(std::ifstream(stat), line);
          const auto close = line.rfind(')');
          if (close != std::string::npos && line.compare(close + 2, 1, "Z") == 0) break;
          ::sched_yield();
        }
        char byte = 1;
        (void)!::write(readyEnd, &byte, 1);
        for (;;) ::pause();
      };
      pthread_t thread;
      if (::pthread_create(&thread, nullptr, waitForMain, nullptr) != 0) ::_exit(1);
      // Ends the main thread alone, unwinding nothing of the test's frames.
      ::syscall(SYS_exit, 0);
    }
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Ends the child and waits until it is a zombie, left unreaped.
  void endUnreaped() {
    ::kill(pid_, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void reap() { ::waitpid(std::exchange(pid_, -1), nullptr, 0); }

 private:
  pid_t pid_ = -1;
};

std::set<std::int32_t> listed(const CleanupProcessReader& reader, std::uint32_t uid) {
  const auto ids = reader.processIDs(uid);
  return ids ? std::set<std::int32_t>(ids->begin(), ids->end()) : std::set<std::int32_t>();
}

// The real /proc is asked through process handles where the kernel has them; the same tree
// reached through a link is read as plain files. Both must tell the same of live processes.
TEST(CleanupProcessReader, AsksLiveProcessesAsTheirFilesTell) {
  test::FakeTree link;
  std::filesystem::create_directory_symlink("/proc", link.root() / "proc");
  const CleanupProcessReader handles;
  const CleanupProcessReader files(link.root() / "proc");
  const uid_t me = ::geteuid();
  const uid_t other = 40000 + static_cast<uid_t>(::getpid() % 20000);
  Child mine;
  Child ending;
  Child mainEnded(std::nullopt, Child::Main::ends);
  std::optional<Child> theirs;
  if (me == 0) theirs.emplace(other);
  std::string kernelThread;
  std::getline(std::ifstream("/proc/2/stat"), kernelThread);

  for (const auto* reader : {&handles, &files}) {
    const auto name = reader == &handles ? "handles" : "files";
    const auto ours = listed(*reader, me);
    EXPECT_TRUE(ours.contains(::getpid())) << name;
    EXPECT_TRUE(ours.contains(mine.pid())) << name;
    EXPECT_TRUE(ours.contains(mainEnded.pid())) << name;
    if (kernelThread.starts_with("2 (kthreadd)")) {
      EXPECT_FALSE(ours.contains(2)) << name;
    }
    if (!theirs) continue;
    EXPECT_FALSE(ours.contains(theirs->pid())) << name;
    const auto others = listed(*reader, other);
    EXPECT_TRUE(others.contains(theirs->pid())) << name;
    EXPECT_FALSE(others.contains(mine.pid())) << name;
  }

  std::vector<pid_t> running = {::getpid(), mine.pid(), ending.pid(), mainEnded.pid()};
  if (theirs) running.push_back(theirs->pid());
  // Asked twice: once answered from the listing, then afresh.
  for (int round = 0; round < 2; ++round) {
    for (const pid_t pid : running) {
      const auto asked = handles.state(pid);
      const auto read = files.state(pid);
      EXPECT_EQ(asked.kind, CleanupProcessState::Kind::active) << pid;
      EXPECT_EQ(asked.kind, read.kind) << pid;
      EXPECT_EQ(asked.snapshot, read.snapshot) << pid;
    }
  }
  if (theirs) {
    EXPECT_EQ(handles.state(theirs->pid()).snapshot.uid, other);
  }

  ending.endUnreaped();
  EXPECT_EQ(handles.state(ending.pid()).kind, CleanupProcessState::Kind::gone) << "a zombie";
  EXPECT_EQ(files.state(ending.pid()).kind, CleanupProcessState::Kind::gone) << "a zombie";
  const pid_t ended = ending.pid();
  ending.reap();
  EXPECT_EQ(handles.state(ended).kind, CleanupProcessState::Kind::gone) << "reaped";
  EXPECT_EQ(files.state(ended).kind, CleanupProcessState::Kind::gone) << "reaped";
}

CleanupIdentity identityOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error("fstat");
  return {st.st_dev, st.st_ino};
}

// The process id a fixture program gave with its "ready" line.
std::optional<pid_t> readyProcess(const test::RunningProgram& program) {
  constexpr std::string_view kReady = "ready ";
  if (!program.firstLine().starts_with(kReady)) return std::nullopt;
  return static_cast<pid_t>(std::stol(program.firstLine().substr(kReady.size())));
}

// Starts a fixture program that holds `held`, which it inherits, as its first argument.
std::unique_ptr<test::RunningProgram> holding(const char* program, int held, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), std::to_string(held));
  auto started = std::make_unique<test::RunningProgram>(test::fixtureProgram(program), arguments);
  ::close(held);
  return started;
}

// Files held where the process's own descriptor table and folders do not show them: in the
// table of a thread that unshared it, as the working folder of a thread that unshared its
// folders, or registered with an io_uring instance whose descriptor is the only one left.
TEST(CleanupProcessReader, SeesFilesHeldOnlyByAThreadsOwnTableOrFolderOrARing) {
  test::FakeTree tree;
  tree.write("held/file", "held");
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    int flags;
  } const cases[] = {
      {"a thread's own descriptor table", "thread_holder", {"files"}, O_RDONLY},
      {"a thread's own working folder", "thread_holder", {"fs"}, O_RDONLY | O_DIRECTORY},
      {"a file registered with io_uring", "ring_holder", {}, O_RDONLY},
  };
  for (const auto& c : cases) {
    const auto target = tree.root() / "held" / ((c.flags & O_DIRECTORY) ? "" : "file");
    // Without close-on-exec: the holder inherits it.
    const int held = ::open(target.c_str(), c.flags);
    ASSERT_GE(held, 0) << c.name;
    const auto identity = identityOf(held);
    const auto holder = holding(c.program, held, c.arguments);
    if (holder->firstLine().starts_with("unavailable")) {
      std::cout << c.name << ": " << holder->firstLine() << "\n";
      continue;
    }
    const auto pid = readyProcess(*holder);
    ASSERT_TRUE(pid) << c.name << ": " << holder->firstLine();
    const auto files = CleanupProcessReader().files(*pid);
    ASSERT_EQ(files.kind, CleanupProcessFiles::Kind::read) << c.name;
    EXPECT_NE(std::find(files.identities.begin(), files.identities.end(), identity), files.identities.end()) << c.name;
  }
}

// A ring whose registered files show paths of another mount namespace cannot be checked here:
// the process is refused, by name.
TEST(CleanupProcessReader, RefusesARingWhoseRegisteredFilesCannotBeChecked) {
  test::FakeTree tree;
  tree.write("file", "held");
  const int held = ::open((tree.root() / "file").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const auto holder = holding("ring_holder", held, {"own-mounts"});
  if (holder->firstLine().starts_with("unavailable")) GTEST_SKIP() << holder->firstLine() << " (needs root)";
  const auto pid = readyProcess(*holder);
  ASSERT_TRUE(pid) << holder->firstLine();
  const auto files = CleanupProcessReader().files(*pid);
  EXPECT_EQ(files.kind, CleanupProcessFiles::Kind::hiddenRegisteredFiles);
  EXPECT_EQ(files.name, "ring_holder");
}

}  // namespace
}  // namespace vesk
