#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "Core/Cleanup/ApplicationCacheOverviewService.h"
#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/CleanupCacheActivity.h"
#include "Core/Cleanup/CleanupService.h"
#include "Platform/Paths.h"
#include "Platform/StringTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// The tests run as root, whose processes (every build on the machine) come and go all the
// time; the engine watches the processes of a user of the test's own instead.
const uid_t kUser = 40000 + static_cast<uid_t>(::getpid() % 20000);

// A process of the test user: holds `heldOpen` open, or runs `program`. Ready once constructed.
class UserProcess {
 public:
  explicit UserProcess(std::optional<fs::path> heldOpen = std::nullopt, std::optional<fs::path> program = std::nullopt) {
    int ready[2], hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string path = program ? program->string() : std::string();
    const std::string name = program ? program->filename().string() : std::string();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (heldOpen && ::open(heldOpen->c_str(), O_RDONLY) < 0) ::_exit(1);
      if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) ::_exit(1);
      if (program) {
        char* const argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>("1000"), nullptr};
        ::execv(path.c_str(), argv);
        ::_exit(1);
      }
      char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(hold[0], &byte, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char byte;
    // A byte from a waiting child, or the end of the pipe once the program has replaced it.
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  ~UserProcess() {
    ::close(hold_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
};

// A copy of sleep named like an application's executable, in a folder the test user may enter.
class ApplicationProgram {
 public:
  explicit ApplicationProgram(const char* name) {
    char pattern[] = "/tmp/vesk-program.XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file("/bin/sleep", folder_ / name);
    path_ = folder_ / name;
  }
  ~ApplicationProgram() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path folder_;
  fs::path path_;
};

class CleanupEngine : public ::testing::Test {
 protected:
  test::TempHome home;
  fs::path root = fs::canonical(home.root());
  fs::path tmp = root / "tmp";
  fs::path slackCache = root / "config/Slack/Cache";
  // Items made now are a month old for an analysis dated a month ahead.
  Dates::Date later = std::chrono::system_clock::now() + std::chrono::hours(24 * 31);
  UserProcess watcher;  // the test user always has a process
  std::shared_ptr<MoveLock> moveLock = std::make_shared<MoveLock>();

  CleanupService service() const {
    CleanupService s = CleanupService::forThisMachine(moveLock);
    s.derivedData = root / "Library/Developer/Xcode/DerivedData";
    s.temporary = tmp;
    s.sharedTemporary = std::nullopt;
    s.cacheLayouts = CleanupCacheLayout::linuxLayouts(root / "cache", root / "config");
    s.logRoot = root / "state";
    s.anchors = {root};
    s.maximumEntries = 200000;
    s.maximumCandidates = 500;
    s.scanTimeLimit = std::chrono::seconds(30);
    // The checks' time budgets stand still: on a loaded machine a real half second can pass
    // between two reads, which would rightly answer "running" and say nothing about the rules.
    const auto still = [] { return Clock::Instant(0); };
    s.openFiles = [still](std::stop_token stop) {
      auto sources = CleanupActivity::OpenFilesSources::forUser(kUser, 100000);
      sources.now = still;
      sources.inventory.now = still;
      return CleanupActivity::openFiles(sources, stop);
    };
    s.cacheApplicationIsRunning = [still](const std::vector<std::string>& ids) {
      auto activity = CleanupCacheActivity::forThisUser();
      activity.inventory = CleanupProcessInventory::forUser(kUser, 100000);
      activity.inventory.now = still;
      activity.clock = still;
      return activity.isRunning(ids);
    };
    return s;
  }

  void SetUp() override {
    test::writeText(tmp / "old-build" / "output.bin", std::string(20000, 'o'));
    test::writeText(slackCache / "data_0", std::string(9000, 'c'));
  }

  static const CleanupCandidate* find(const CleanupScan& scan, const fs::path& url) {
    for (const auto& candidate : scan.candidates)
      if (candidate.url == url) return &candidate;
    return nullptr;
  }

  static std::set<Uuid> all(const CleanupScan& scan) {
    std::set<Uuid> ids;
    for (const auto& candidate : scan.candidates) ids.insert(candidate.id);
    return ids;
  }

  static const CleanupOutcome& outcomeOf(const CleanupResult& result, const fs::path& url) {
    for (const auto& outcome : result.outcomes)
      if (outcome.candidate.url == url) return outcome;
    throw std::runtime_error("no outcome for " + url.string());
  }

  bool noStagingLeft() const {
    for (const auto& folder : {tmp, slackCache.parent_path()})
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".vesk-cleanup-")) return false;
    return true;
  }
};

}  // namespace

TEST_F(CleanupEngine, MovesIdleItemsToTheTrashWhereTrashRestoreFindsTheirRealPlace) {
  const auto scan = service().scan(later);
  ASSERT_NE(find(scan, tmp / "old-build"), nullptr) << ::testing::PrintToString(scan.notices);
  ASSERT_NE(find(scan, slackCache), nullptr) << ::testing::PrintToString(scan.notices);
  EXPECT_EQ(find(scan, tmp / "old-build")->protectionReason, std::nullopt);
  EXPECT_EQ(find(scan, slackCache)->displayName, "Slack / Cache");

  const auto result = service().clean(scan, all(scan), later);
  for (const auto& outcome : result.outcomes)
    EXPECT_EQ(outcome.status, CleanupOutcome::Status::moved) << outcome.candidate.url << ": " << outcome.detail;
  EXPECT_FALSE(fs::exists(tmp / "old-build"));
  EXPECT_FALSE(fs::exists(slackCache));
  EXPECT_TRUE(noStagingLeft());
  EXPECT_EQ(result.movedBytes(), find(scan, tmp / "old-build")->estimatedBytes + find(scan, slackCache)->estimatedBytes);

  if (test::runProgram("sh", {"-c", "command -v trash-restore"}, "").status != 0) GTEST_SKIP() << "no trash-cli";
  for (const fs::path& item : {tmp / "old-build", slackCache}) {
    const auto run = test::runProgram("trash-restore", {item.string()}, "0\n", item.parent_path().string());
    EXPECT_TRUE(fs::exists(item)) << item << run.out << run.err;
  }
  EXPECT_EQ(test::readText(tmp / "old-build" / "output.bin"), std::string(20000, 'o'));
  EXPECT_EQ(test::readText(slackCache / "data_0"), std::string(9000, 'c'));
}

// Between the preview and the cleanup a process opens a file, the cache's application starts
// and an item is swapped for a link: each is refused with its own reason and nothing moves.
TEST_F(CleanupEngine, RefusesItemsThatBecameBusyRunningOrLinked) {
  test::writeText(tmp / "held" / "file", "held open");
  test::writeText(tmp / "swapped" / "file", "real");
  const auto scan = service().scan(later);
  for (const fs::path& item : {tmp / "held", tmp / "swapped", slackCache})
    ASSERT_NE(find(scan, item), nullptr) << item << ::testing::PrintToString(scan.notices);

  const UserProcess holder(tmp / "held" / "file");
  const ApplicationProgram slackProgram("slack");
  const UserProcess slack(std::nullopt, slackProgram.path());
  fs::rename(tmp / "swapped", root / "moved-away");
  fs::create_directory_symlink(root / "moved-away", tmp / "swapped");

  const auto result = service().clean(scan, all(scan), later);
  EXPECT_EQ(outcomeOf(result, tmp / "held").detail, message(CleanupFailure::busy));
  EXPECT_EQ(outcomeOf(result, slackCache).detail, message(CleanupFailure::busy));
  EXPECT_EQ(outcomeOf(result, tmp / "swapped").detail, message(CleanupFailure::unsafe));
  for (const fs::path& item : {tmp / "held", tmp / "swapped", slackCache})
    EXPECT_EQ(outcomeOf(result, item).status, CleanupOutcome::Status::skipped) << item;
  EXPECT_EQ(test::readText(tmp / "held" / "file"), "held open");
  EXPECT_EQ(test::readText(root / "moved-away" / "file"), "real");
  EXPECT_TRUE(fs::exists(slackCache / "data_0"));
  EXPECT_TRUE(noStagingLeft());
  EXPECT_FALSE(fs::exists(root / "data/Trash/files/held"));

  // Analysed while they run, the cache is preview-only with the running reason, and the held
  // item is left out with the in-use notice; the cleanup reports the real reason.
  const auto busyScan = service().scan(later);
  const auto* cache = find(busyScan, slackCache);
  ASSERT_NE(cache, nullptr);
  const std::string running =
      localized("The application is running or its stopped state could not be verified. Close it and analyze again.");
  EXPECT_EQ(cache->protectionReason, running);
  EXPECT_EQ(find(busyScan, tmp / "held"), nullptr);
  EXPECT_NE(std::find(busyScan.notices.begin(), busyScan.notices.end(), message(CleanupFailure::busy)),
            busyScan.notices.end());
  const auto refused = service().clean(busyScan, {cache->id}, later);
  ASSERT_EQ(refused.outcomes.size(), 1u);
  EXPECT_EQ(refused.outcomes[0].detail, running);
}

// Files the holders' own descriptor tables and folders do not show: held in a thread's own
// descriptor table, as a thread's own working folder, or registered with io_uring alone.
TEST_F(CleanupEngine, RefusesItemsHeldOnlyByAThreadOrARing) {
  struct Case {
    const char* item;
    const char* program;
    std::vector<std::string> arguments;
    bool folder;  // the holder holds the item's folder, not its file
  } const cases[] = {
      {"thread-table", "thread_holder", {"files"}, false},
      {"thread-folder", "thread_holder", {"fs"}, true},
      {"ring", "ring_holder", {}, false},
  };
  for (const auto& c : cases) test::writeText(tmp / c.item / "folder" / "file", c.item);
  const auto scan = service().scan(later);
  std::vector<std::unique_ptr<test::RunningProgram>> holders;
  std::vector<const Case*> held;
  for (const auto& c : cases) {
    ASSERT_NE(find(scan, tmp / c.item), nullptr) << c.item << ::testing::PrintToString(scan.notices);
    const auto target = tmp / c.item / "folder" / (c.folder ? "" : "file");
    // Without close-on-exec: the holder inherits it, then becomes the test user.
    const int fd = ::open(target.c_str(), O_RDONLY | (c.folder ? O_DIRECTORY : 0));
    ASSERT_GE(fd, 0) << c.item;
    std::vector<std::string> arguments{std::to_string(fd)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back(std::to_string(kUser));
    holders.push_back(std::make_unique<test::RunningProgram>(test::fixtureProgram(c.program), arguments));
    ::close(fd);
    if (holders.back()->firstLine().starts_with("unavailable")) {
      std::cout << c.item << ": " << holders.back()->firstLine() << "\n";
      continue;
    }
    ASSERT_TRUE(holders.back()->firstLine().starts_with("ready ")) << c.item << ": " << holders.back()->firstLine();
    held.push_back(&c);
  }

  const auto result = service().clean(scan, all(scan), later);
  for (const Case* c : held) {
    const auto& outcome = outcomeOf(result, tmp / c->item);
    EXPECT_EQ(outcome.status, CleanupOutcome::Status::skipped) << c->item;
    EXPECT_EQ(outcome.detail, message(CleanupFailure::busy)) << c->item;
    EXPECT_EQ(test::readText(tmp / c->item / "folder" / "file"), c->item);
  }
  EXPECT_TRUE(noStagingLeft());
}

// An unexpected error while one item or one root is read leaves out only that place, with the
// notice that some files could not be read; the rest of the analysis goes on.
TEST_F(CleanupEngine, AnErrorReadingOnePlaceLeavesOutOnlyThatPlace) {
  const fs::path oldBuild = tmp / "old-build";
  const auto failItem = [oldBuild](CleanupService& s) {
    s.isProtected = [oldBuild](CleanupCategory, const fs::path& item) -> bool {
      if (item == oldBuild) throw std::runtime_error("no answer");
      return false;
    };
  };
  const auto failRoot = [this](CleanupService& s) {
    s.deviceForDirectory = [this](const fs::path& directory, std::uint64_t device) -> std::uint64_t {
      if (directory == tmp) throw std::system_error(std::make_error_code(std::errc::io_error));
      return device;
    };
  };
  struct Case {
    const char* name;
    std::function<void(CleanupService&)> fail;
    fs::path leftOut;
  } const cases[] = {{"an item", failItem, oldBuild}, {"a root", failRoot, tmp}};
  for (const auto& c : cases) {
    CleanupService s = service();
    c.fail(s);
    const auto scan = s.scan(later);
    EXPECT_EQ(find(scan, oldBuild), nullptr) << c.name;
    EXPECT_NE(find(scan, slackCache), nullptr) << c.name;
    EXPECT_EQ(scan.incompleteLocations, std::vector<fs::path>{c.leftOut}) << c.name;
    EXPECT_EQ(scan.notices, std::vector<std::string>{"Some files could not be read. Their folders were left out."})
        << c.name;
  }
}

TEST_F(CleanupEngine, AStalePreviewOrAHeldPathMovesNothing) {
  const auto scan = service().scan(later);
  ASSERT_FALSE(scan.candidates.empty());
  const auto stale = service().clean(scan, all(scan), later + std::chrono::seconds(901));
  for (const auto& outcome : stale.outcomes) EXPECT_EQ(outcome.detail, message(CleanupFailure::expired));

  const auto held = moveLock->reserveMutation({tmp});
  ASSERT_TRUE(held);
  const auto locked = service().clean(scan, all(scan), later);
  for (const auto& outcome : locked.outcomes) EXPECT_EQ(outcome.detail, message(CleanupFailure::busy));
  EXPECT_TRUE(locked.volumeChanges.empty());
  moveLock->releaseMutation(*held);
  EXPECT_TRUE(fs::exists(tmp / "old-build" / "output.bin"));
  EXPECT_TRUE(fs::exists(slackCache / "data_0"));

  // A run that ends in an exception still lets the app quit.
  auto failing = service();
  failing.availableSpace = [](const fs::path&) -> std::optional<std::uint64_t> { throw std::bad_alloc(); };
  EXPECT_THROW(failing.clean(scan, all(scan), later), std::bad_alloc);
  EXPECT_EQ(moveLock->mutationCount(), 0u);
}

// When the Trash refuses, the item goes back to its place; when something has taken its place
// meanwhile, it stays in its staging folder and the outcome says where.
TEST_F(CleanupEngine, AnInterruptedMoveIsPutBackOrReportedWithItsRecoveryLocation) {
  const auto scan = service().scan(later);
  const auto* item = find(scan, tmp / "old-build");
  ASSERT_NE(item, nullptr);

  auto refusing = service();
  refusing.trash = std::make_shared<test::FakeTrash>(
      [](int, const std::string&, const fs::path&, const CleanupIdentity&) -> fs::path {
        throw std::runtime_error("Trash is full");
      });
  const auto refused = refusing.clean(scan, {item->id}, later);
  ASSERT_EQ(refused.outcomes.size(), 1u);
  EXPECT_EQ(refused.outcomes[0].status, CleanupOutcome::Status::failed);
  EXPECT_EQ(refused.outcomes[0].detail,
            localized("Could not move to Trash. The item has been kept; check permissions and try again."));
  EXPECT_EQ(test::readText(tmp / "old-build" / "output.bin"), std::string(20000, 'o'));
  EXPECT_TRUE(noStagingLeft());

  // Putting it back changed the item's status time: a new preview is needed.
  const auto again = service().scan(later);
  const auto* same = find(again, tmp / "old-build");
  ASSERT_NE(same, nullptr);
  auto squatted = service();
  squatted.trash = std::make_shared<test::FakeTrash>(
      [&](int, const std::string&, const fs::path&, const CleanupIdentity&) -> fs::path {
        test::writeText(tmp / "old-build", "a new file of the same name");
        throw std::runtime_error("Trash is full");
      });
  const auto result = squatted.clean(again, {same->id}, later);
  ASSERT_EQ(result.outcomes.size(), 1u);
  const auto& outcome = result.outcomes[0];
  EXPECT_EQ(outcome.status, CleanupOutcome::Status::failed);
  ASSERT_TRUE(outcome.recoveryURL) << outcome.detail;
  EXPECT_TRUE(outcome.recoveryURL->parent_path().filename().string().starts_with(".vesk-cleanup-"));
  EXPECT_EQ(test::readText(*outcome.recoveryURL / "output.bin"), std::string(20000, 'o'));
  EXPECT_EQ(test::readText(tmp / "old-build"), "a new file of the same name");

  // The next analysis lists the staging folder for the user.
  const auto next = service().scan(later);
  EXPECT_NE(std::find(next.recoveryLocations.begin(), next.recoveryLocations.end(), outcome.recoveryURL->parent_path()),
            next.recoveryLocations.end());
}

namespace {

// Nothing has reached the Trash of the test's data folder.
bool nothingTrashed(const fs::path& root) {
  std::error_code error;
  return !fs::exists(root / "data/Trash/files", error) || fs::is_empty(root / "data/Trash/files", error);
}

}  // namespace

// Whatever changed in the item or its folder after the preview, the item is refused as changed
// and left as it now is.
TEST_F(CleanupEngine, AnItemThatChangedSinceThePreviewIsKept) {
  const fs::path item = tmp / "old-build";
  struct Case {
    const char* name;
    std::function<void()> change;
    fs::path file;  // the file whose contents show nothing moved
    std::string contents;
  } const cases[] = {
      {"a file was added inside", [&] { test::writeText(item / "new.bin", "new"); }, item / "new.bin", "new"},
      {"a file grew", [&] { test::writeText(item / "output.bin", std::string(20001, 'o')); }, item / "output.bin",
       std::string(20001, 'o')},
      {"the item was swapped for a copy",
       [&] {
         fs::rename(item, root / "original");
         test::writeText(item / "output.bin", std::string(20000, 'o'));
       },
       item / "output.bin", std::string(20000, 'o')},
      {"its folder was swapped for another",
       [&] {
         fs::rename(tmp, root / "old-tmp");
         test::writeText(item / "output.bin", "in the new folder");
       },
       item / "output.bin", "in the new folder"},
  };
  for (const auto& c : cases) {
    fs::remove_all(tmp);
    fs::remove_all(root / "original");
    fs::remove_all(root / "old-tmp");
    test::writeText(item / "output.bin", std::string(20000, 'o'));
    const auto scan = service().scan(later);
    const auto* candidate = find(scan, item);
    ASSERT_NE(candidate, nullptr) << c.name;
    c.change();
    const auto result = service().clean(scan, {candidate->id}, later);
    ASSERT_EQ(result.outcomes.size(), 1u) << c.name;
    EXPECT_EQ(result.outcomes[0].status, CleanupOutcome::Status::skipped) << c.name;
    EXPECT_EQ(result.outcomes[0].detail, message(CleanupFailure::changed)) << c.name;
    EXPECT_EQ(test::readText(c.file), c.contents) << c.name;
    EXPECT_TRUE(noStagingLeft()) << c.name;
    EXPECT_TRUE(nothingTrashed(root)) << c.name;
  }
}

// This user's cleanup and cache overview look in the XDG folders only: Linux keeps no ~/Library.
TEST_F(CleanupEngine, ThisUsersFoldersLeaveOutTheLibraryFolder) {
  const fs::path library = Paths::resolved(Paths::home()) / "Library";
  auto inLibrary = [&](const fs::path& path) {
    return std::mismatch(library.begin(), library.end(), path.begin(), path.end()).first == library.end();
  };
  const CleanupService folders = CleanupService::thisUsersFolders();
  ASSERT_FALSE(folders.cacheLayouts.empty());
  for (const auto& layout : folders.cacheLayouts) EXPECT_FALSE(inLibrary(layout.root)) << layout.root;
  const auto caches = ApplicationCacheOverviewService::live();
  ASSERT_FALSE(caches.targets.empty());
  for (const auto& target : caches.targets) EXPECT_FALSE(inLibrary(target.location.url)) << target.location.url;
}

// Without an answer on the open files nothing private is offered, and a move whose check fails
// before or after the item left its place keeps the item where it was.
TEST_F(CleanupEngine, AnOpenFilesCheckWithoutAnAnswerProtectsEverything) {
  auto blind = service();
  blind.openFiles = [](std::stop_token) { return std::optional<CleanupService::Identities>(); };
  const auto unchecked = blind.scan(later);
  EXPECT_EQ(find(unchecked, tmp / "old-build"), nullptr);
  EXPECT_EQ(find(unchecked, slackCache), nullptr);
  EXPECT_NE(std::find(unchecked.notices.begin(), unchecked.notices.end(), message(CleanupFailure::activityUnavailable)),
            unchecked.notices.end());
  EXPECT_NE(std::find(unchecked.incompleteLocations.begin(), unchecked.incompleteLocations.end(), tmp),
            unchecked.incompleteLocations.end());
  // Only folders this computer has were left uninspected: not the missing Xcode folder, nor the
  // layouts of applications that are not installed.
  for (const auto& location : unchecked.incompleteLocations) EXPECT_TRUE(fs::exists(location)) << location;

  // A refusal caused by one process says which, and what the user can do.
  const std::string general = message(CleanupFailure::activityUnavailable);
  struct Refusal {
    std::optional<CleanupProcessName> process;
    std::string notice;
  } const refusals[] = {
      {CleanupProcessName{"fio", 1234}, general + " Quit fio (process 1234) to clean up, or try again later."},
      {CleanupProcessName{"", 77}, general + " Quit process 77 to clean up, or try again later."},
      {std::nullopt, general},
  };
  for (const auto& refusal : refusals) {
    auto refused = service();
    refused.openFiles = [&](std::stop_token) {
      CleanupOpenFiles answer;
      answer.refusedBy = refusal.process;
      return answer;
    };
    const auto notices = refused.scan(later).notices;
    EXPECT_NE(std::find(notices.begin(), notices.end(), refusal.notice), notices.end()) << refusal.notice;
  }

  struct Case {
    const char* name;
    bool answersWhileInPlace;
  } const cases[] = {{"before the item moved", false}, {"while it sat in its staging folder", true}};
  for (const auto& c : cases) {
    const auto scan = service().scan(later);
    const auto* item = find(scan, tmp / "old-build");
    ASSERT_NE(item, nullptr) << c.name;
    auto failing = service();
    const auto answer = failing.openFiles;
    failing.openFiles = [&, answer](std::stop_token stop) {
      if (c.answersWhileInPlace && fs::exists(tmp / "old-build")) return answer(stop);
      return CleanupOpenFiles();
    };
    const auto result = failing.clean(scan, {item->id}, later);
    ASSERT_EQ(result.outcomes.size(), 1u) << c.name;
    EXPECT_EQ(result.outcomes[0].status, CleanupOutcome::Status::skipped) << c.name;
    EXPECT_EQ(result.outcomes[0].detail, message(CleanupFailure::activityUnavailable)) << c.name;
    EXPECT_EQ(test::readText(tmp / "old-build" / "output.bin"), std::string(20000, 'o')) << c.name;
    EXPECT_TRUE(noStagingLeft()) << c.name;
    EXPECT_TRUE(nothingTrashed(root)) << c.name;
  }
}

// Items in a shared location are shown but never moved: shared when analysed, shared by the
// time of the cleanup, or in a place whose sharing cannot be established.
TEST_F(CleanupEngine, ItemsInASharedLocationArePreviewOnly) {
  const std::string shared = message(CleanupFailure::sharedLocation);
  auto sharedTmp = service();
  sharedTmp.sharedTemporary = tmp;
  test::writeText(root / "not-a-folder", "");
  auto unknown = service();
  unknown.sharedTemporary = root / "not-a-folder";  // the shared folders' identities cannot be established

  const auto previewOnly = sharedTmp.scan(later);
  const auto* seen = find(previewOnly, tmp / "old-build");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->protectionReason, shared);

  struct Case {
    const char* name;
    const CleanupService& cleaner;
    CleanupScan scan;
  } const cases[] = {
      {"shared when analysed", sharedTmp, previewOnly},
      {"shared by the time of the cleanup", sharedTmp, service().scan(later)},
      {"sharing unknown", unknown, service().scan(later)},
  };
  for (const auto& c : cases) {
    const auto* item = find(c.scan, tmp / "old-build");
    ASSERT_NE(item, nullptr) << c.name;
    const auto result = c.cleaner.clean(c.scan, {item->id}, later);
    ASSERT_EQ(result.outcomes.size(), 1u) << c.name;
    EXPECT_EQ(result.outcomes[0].status, CleanupOutcome::Status::skipped) << c.name;
    EXPECT_EQ(result.outcomes[0].detail, shared) << c.name;
    EXPECT_EQ(test::readText(tmp / "old-build" / "output.bin"), std::string(20000, 'o')) << c.name;
    EXPECT_TRUE(nothingTrashed(root)) << c.name;
  }
}

// An item that can neither go back nor be found where it was staged stops the cleanup: every
// later item is kept with the same reason, and the data is still in the staging folder.
TEST_F(CleanupEngine, ARecoveryLocationThatCannotBeVerifiedStopsTheRestOfTheBatch) {
  test::writeText(tmp / "second-build" / "output.bin", std::string(10000, 's'));
  const auto scan = service().scan(later);
  for (const fs::path& item : {tmp / "old-build", tmp / "second-build", slackCache})
    ASSERT_NE(find(scan, item), nullptr) << item << ::testing::PrintToString(scan.notices);

  // While the first item sits in its staging folder, a file takes its place and the staging
  // folder is moved where the cleanup may not look; the check then refuses the item.
  auto cleaner = service();
  cleaner.anchors = {tmp, root / "config"};
  const fs::path away = root / "away";
  fs::create_directory(away);
  cleaner.isProtected = [&](CleanupCategory, const fs::path& url) {
    if (url != tmp / "old-build" || fs::exists(url)) return false;
    for (const auto& entry : fs::directory_iterator(tmp))
      if (entry.path().filename().string().starts_with(".vesk-cleanup-"))
        fs::rename(entry.path(), away / entry.path().filename());
    test::writeText(url, "a new file of the same name");
    return true;
  };
  const auto result = cleaner.clean(scan, all(scan), later);
  const auto& first = outcomeOf(result, tmp / "old-build");
  EXPECT_EQ(first.status, CleanupOutcome::Status::failed);
  EXPECT_EQ(first.detail, message(CleanupFailure::recoveryUnverified));
  EXPECT_EQ(first.recoveryURL, std::nullopt);
  for (const fs::path& item : {tmp / "second-build", slackCache}) {
    EXPECT_EQ(outcomeOf(result, item).status, CleanupOutcome::Status::skipped) << item;
    EXPECT_EQ(outcomeOf(result, item).detail, message(CleanupFailure::recoveryUnverified)) << item;
  }
  EXPECT_EQ(test::readText(tmp / "second-build" / "output.bin"), std::string(10000, 's'));
  EXPECT_EQ(test::readText(slackCache / "data_0"), std::string(9000, 'c'));
  EXPECT_EQ(test::readText(tmp / "old-build"), "a new file of the same name");
  ASSERT_EQ(std::distance(fs::directory_iterator(away), fs::directory_iterator()), 1);
  EXPECT_EQ(test::readText(fs::directory_iterator(away)->path() / "old-build" / "output.bin"), std::string(20000, 'o'));
  EXPECT_TRUE(nothingTrashed(root));
}

// The cleanup starts no item once 120 s have passed since it began; a cancel that comes while
// an item sits in its staging folder puts it back, and no later item is started.
TEST_F(CleanupEngine, TheRunLimitAndACancelStopTheCleanupAndPutTheMovingItemBack) {
  test::writeText(tmp / "second-build" / "output.bin", std::string(10000, 's'));
  test::writeText(tmp / "third-build" / "output.bin", std::string(5000, 't'));
  const auto selectAll = [&](const CleanupScan& scan) {
    for (const fs::path& item : {tmp / "old-build", tmp / "second-build", tmp / "third-build"})
      EXPECT_NE(find(scan, item), nullptr) << item;
    return std::set<Uuid>{find(scan, tmp / "old-build")->id, find(scan, tmp / "second-build")->id,
                          find(scan, tmp / "third-build")->id};
  };

  // The clock jumps past the limit while the second item is checked: it is still moved, the
  // third is not started.
  auto limited = service();
  std::atomic<long long> seconds{1000};
  limited.monotonicNow = [&] { return Clock::Instant(std::chrono::seconds(seconds.load())); };
  limited.isProtected = [&](CleanupCategory, const fs::path& url) {
    if (url == tmp / "second-build") seconds = 1121;
    return false;
  };
  const auto scan = service().scan(later);
  const auto result = limited.clean(scan, selectAll(scan), later);
  EXPECT_EQ(outcomeOf(result, tmp / "old-build").status, CleanupOutcome::Status::moved);
  EXPECT_EQ(outcomeOf(result, tmp / "second-build").status, CleanupOutcome::Status::moved);
  EXPECT_EQ(outcomeOf(result, tmp / "third-build").status, CleanupOutcome::Status::skipped);
  EXPECT_EQ(outcomeOf(result, tmp / "third-build").detail, message(CleanupFailure::limit));
  EXPECT_EQ(test::readText(tmp / "third-build" / "output.bin"), std::string(5000, 't'));

  // The user cancels just as the open files of the staged first item have been checked.
  test::writeText(tmp / "old-build" / "output.bin", std::string(20000, 'o'));
  test::writeText(tmp / "second-build" / "output.bin", std::string(10000, 's'));
  const auto again = service().scan(later);
  std::stop_source cancel;
  auto cancelled = service();
  const auto check = cancelled.openFiles;
  cancelled.openFiles = [&, check](std::stop_token stop) {
    auto answer = check(stop);
    if (!fs::exists(tmp / "old-build")) cancel.request_stop();
    return answer;
  };
  const auto stopped = cancelled.clean(again, selectAll(again), later, cancel.get_token());
  ASSERT_TRUE(cancel.stop_requested());
  const auto& first = outcomeOf(stopped, tmp / "old-build");
  EXPECT_EQ(first.status, CleanupOutcome::Status::failed);
  EXPECT_EQ(first.detail, localized("Could not move to Trash. The item has been kept; check permissions and try again."));
  EXPECT_EQ(first.recoveryURL, std::nullopt);
  for (const fs::path& item : {tmp / "second-build", tmp / "third-build"})
    EXPECT_EQ(outcomeOf(stopped, item).detail, message(CleanupFailure::expired)) << item;
  EXPECT_EQ(test::readText(tmp / "old-build" / "output.bin"), std::string(20000, 'o'));
  EXPECT_EQ(test::readText(tmp / "second-build" / "output.bin"), std::string(10000, 's'));
  EXPECT_EQ(test::readText(tmp / "third-build" / "output.bin"), std::string(5000, 't'));
  EXPECT_TRUE(noStagingLeft());
}
