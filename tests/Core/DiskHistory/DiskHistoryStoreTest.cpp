/*
 * Exercises DiskHistoryStore against real files: reading and saving the archive, refusing
 * unsuitable paths and files, and keeping writers apart. A save states what it expects to find,
 * either no archive or the revision an earlier read or save returned, and fails if that no longer
 * holds. Failures arrive as exceptions, which failureOf turns into values to compare. Scratch
 * gives a test its own temporary folder and store, and the table tests build a new one for each
 * row so that no damage carries over. Locks are held by a separate process, and one test runs the
 * store as another user.
 */
#include "Core/DiskHistory/DiskHistoryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>

#include "Core/DiskHistory/DiskHistoryCoding.h"
#include "Platform/DiskHistory/DiskHistoryFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildReport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnlistedFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Failure = DiskHistoryStoreFailure;

constexpr double kNow = 794'016'000;

// An empty result means the work finished without an exception. Only store errors are translated;
// other exceptions pass through, so they cannot be mistaken for an expected failure.
std::optional<Failure> failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const DiskHistoryStoreError& error) {
    return error.failure();
  }
  return std::nullopt;
}

// lstat looks at a link itself and not at its target, so a link put in place of a file would show
// its own mode. The mask keeps the set-ID and sticky bits, which makes a comparison with 0600
// exact.
unsigned modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

DiskHistoryState oneSample(double date = kNow, std::uint64_t available = 100) {
  DiskHistoryState state;
  // The struct takes the total before the available bytes, so this is 100 of 1,000 by default. Two
  // calls with equal arguments give equal states, which is why tests can build the expected value
  // afresh.
  state.volumeSamples = {{date, "VOL", 1'000, available}};
  return state;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to be comparable. Hidden files
  // are included, which lets the tests notice lock files and leftover temporaries.
  std::sort(names.begin(), names.end());
  return names;
}

// Another process that holds an exclusive flock on `path` until it is ended (the shell keeps
// the locked descriptor when it becomes `sleep`).
std::unique_ptr<test::RunningProgram> lockHolder(const fs::path& path) {
  // The second "sh" becomes $0 and the path becomes $1, so the path needs no quoting of its own.
  // The word "locked" is printed after flock succeeds; waiting for that line guarantees that the
  // lock is held before the caller goes on. The caller must keep the returned pointer for as long
  // as it needs the lock.
  auto holder = std::make_unique<test::RunningProgram>(
      "sh", std::vector<std::string>{"-c", "exec 9<\"$1\"; flock -x 9; echo locked; exec sleep 60", "sh", path.string()});
  EXPECT_EQ(holder->firstLine(), "locked");
  return holder;
}

// A store on a fresh temporary folder: <root>/Vesk/disk-history.json.
struct Scratch {
  // Members are initialized in the order of declaration, and each path is built from the one
  // before it, so the order of these four lines matters.
  test::FakeTree tree;
  fs::path folder = tree.root() / "Vesk";
  fs::path archive = folder / "disk-history.json";
  DiskHistoryStore store{archive};

  void makeFolder() {
    fs::create_directories(folder);
    // New folders get a mode that depends on the umask. Replacing it with owner-only access keeps
    // the store from refusing the folder for being writable by the group, which would hide the
    // failure a test is after.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  void writeArchive(const std::string& text) {
    makeFolder();
    test::writeText(archive, text);
  }
};

// Inheriting from Scratch lets the tests use store, folder and archive directly.
struct DiskHistoryStoreTest : ::testing::Test, Scratch {};

TEST_F(DiskHistoryStoreTest, TheFirstSaveCreatesAPrivateFolderAndFile) {
  const auto empty = store.readArchive(kNow);
  EXPECT_EQ(empty.state, DiskHistoryState{});
  EXPECT_FALSE(empty.revision);
  EXPECT_FALSE(empty.wasPruned);
  EXPECT_FALSE(fs::exists(folder)) << "a read creates nothing";

  const DiskHistoryStoreRevision revision = store.save(oneSample(), DiskHistoryStoreExpectation::absent());
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(archive), 0600u);
  EXPECT_EQ(modeOf(folder / ".disk-history.lock"), 0600u);
  EXPECT_EQ(fs::file_size(folder / ".disk-history.lock"), 0u);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{".disk-history.lock", "disk-history.json"})) << "no stage is left";
  // The file holds the encoder's output byte for byte, so other tests can write archives with
  // DiskHistoryCoding::encode and have the store read them.
  EXPECT_EQ(test::readText(archive), DiskHistoryCoding::encode(oneSample()));

  const auto read = store.readArchive(kNow);
  EXPECT_EQ(read.state, oneSample());
  EXPECT_EQ(read.revision, revision);
  EXPECT_FALSE(read.wasPruned);

  // The revision returned by a save is enough for the next one, with no read in between. Each
  // successful save here gives a new revision.
  const auto next = store.save(oneSample(kNow + 60), DiskHistoryStoreExpectation::matching(revision));
  EXPECT_NE(next, revision);
  EXPECT_EQ(store.readArchive(kNow).state, oneSample(kNow + 60));
}

TEST_F(DiskHistoryStoreTest, ASaveOverAnotherVersionIsRefusedAndWritesNothing) {
  const auto first = store.save(oneSample(), DiskHistoryStoreExpectation::absent());
  // Expecting no archive fails once one exists, so a writer that never read the file cannot
  // replace it.
  EXPECT_EQ(failureOf([&] { store.save(oneSample(kNow + 1), DiskHistoryStoreExpectation::absent()); }), Failure::changed);
  // Another writer replaces the archive: the first revision no longer matches.
  DiskHistoryStore other(archive);
  other.save(oneSample(kNow + 2), DiskHistoryStoreExpectation::matching(first));
  const std::string before = test::readText(archive);
  EXPECT_EQ(failureOf([&] { store.save(oneSample(kNow + 3), DiskHistoryStoreExpectation::matching(first)); }),
            Failure::changed);
  EXPECT_EQ(test::readText(archive), before);
  // Just the archive and the lock file remain, so the refused saves left no temporary behind.
  EXPECT_EQ(entries(folder).size(), 2u);
}

TEST_F(DiskHistoryStoreTest, HostileArchivesAreRefusedWithoutBlockingOrChangingThem) {
  const std::string valid = DiskHistoryCoding::encode(oneSample());
  // Each row names the one failure it must produce. Opening a FIFO for reading normally waits for
  // a writer, so a store that did so would hang this test. The sparse file claims 2^40 bytes while
  // holding no data. In the last row the version is judged before the rest: the samples are
  // nonsense, yet the result is unsupportedVersion and not invalidData.
  struct Case {
    const char* name;
    std::function<void(Scratch&)> make;
    Failure failure;
  } cases[] = {
      {"a FIFO", [](Scratch& t) { ASSERT_EQ(::mkfifo(t.archive.c_str(), 0600), 0); }, Failure::unsafeLocation},
      {"a link to a valid archive",
       [&](Scratch& t) {
         test::writeText(t.tree.root() / "elsewhere.json", valid);
         fs::create_symlink(t.tree.root() / "elsewhere.json", t.archive);
       },
       Failure::unsafeLocation},
      {"a dangling link", [](Scratch& t) { fs::create_symlink("nowhere", t.archive); }, Failure::unsafeLocation},
      {"a folder", [](Scratch& t) { fs::create_directory(t.archive); }, Failure::unsafeLocation},
      {"a second hard link",
       [&](Scratch& t) {
         test::writeText(t.archive, valid);
         fs::create_hard_link(t.archive, t.folder / "copy");
       },
       Failure::unsafeLocation},
      {"one byte too large",
       [](Scratch& t) {
         test::writeText(t.archive, "");
         fs::resize_file(t.archive, DiskHistoryFile::kMaximumBytes + 1);
       },
       Failure::oversized},
      {"a huge sparse file",
       [](Scratch& t) {
         test::writeText(t.archive, "");
         fs::resize_file(t.archive, std::uintmax_t{1} << 40);
       },
       Failure::oversized},
      {"deeply nested", [](Scratch& t) { test::writeText(t.archive, std::string(200'000, '[')); }, Failure::invalidData},
      {"damaged", [&](Scratch& t) { test::writeText(t.archive, valid.substr(0, valid.size() / 2)); }, Failure::invalidData},
      {"empty", [](Scratch& t) { test::writeText(t.archive, ""); }, Failure::invalidData},
      {"no schema version", [](Scratch& t) { test::writeText(t.archive, R"({"volumeSamples":[],"folderSamples":[]})"); },
       Failure::invalidData},
      {"schema version 2 with nonsense",
       [](Scratch& t) { test::writeText(t.archive, R"({"schemaVersion":2,"volumeSamples":7})"); },
       Failure::unsupportedVersion},
  };
  for (const auto& c : cases) {
    Scratch t;
    t.makeFolder();
    c.make(t);
    EXPECT_EQ(failureOf([&] { t.store.readArchive(kNow); }), c.failure) << c.name;
    // The listing is taken after the read, so the comparison below covers the save attempt.
    const auto before = entries(t.folder);
    const auto status = fs::symlink_status(t.archive);
    if (c.failure == Failure::unsafeLocation || c.failure == Failure::oversized) {
      // A save cannot take the place of what it refuses to read.
      EXPECT_EQ(failureOf([&] { t.store.save(oneSample(), DiskHistoryStoreExpectation::absent()); }), c.failure) << c.name;
    }
    EXPECT_EQ(fs::symlink_status(t.archive).type(), status.type()) << c.name;
    std::vector<std::string> after = entries(t.folder);
    // An attempted save may create the lock file before it is refused, so that name is left out of
    // the comparison. Other additions or losses still count.
    after.erase(std::remove(after.begin(), after.end(), ".disk-history.lock"), after.end());
    EXPECT_EQ(after, before) << c.name;
  }
}

TEST_F(DiskHistoryStoreTest, AnArchiveIsReadUntilItsEnd) {
  // A document of exactly the largest size, far more than one read call brings in.
  std::string text = DiskHistoryCoding::encode(oneSample());
  // The spaces go in front of the last byte, so the document's end stays at the very end of the
  // file and a read that stopped early would miss it. The padding is the limit minus the current
  // size, which brings the total to exactly kMaximumBytes; with the row that is one byte larger,
  // this shows the limit is inclusive.
  text.insert(text.size() - 1, DiskHistoryFile::kMaximumBytes - text.size(), ' ');
  ASSERT_EQ(text.size(), DiskHistoryFile::kMaximumBytes);
  writeArchive(text);
  EXPECT_EQ(store.readArchive(kNow).state, oneSample());
}

TEST_F(DiskHistoryStoreTest, FoldersOnTheWayMustBeRealPrivateLocalFolders) {
  store.save(oneSample(), DiskHistoryStoreExpectation::absent());
  // The link leads back to the same valid archive, so the refusal can only come from the link on
  // the way. The next case does the same with a link as the last folder.
  fs::create_symlink(tree.root(), tree.root() / "alias");
  DiskHistoryStore throughLink(tree.root() / "alias" / "Vesk" / "disk-history.json");
  EXPECT_EQ(failureOf([&] { throughLink.readArchive(kNow); }), Failure::unsafeLocation);
  EXPECT_EQ(failureOf([&] { throughLink.save(oneSample(), DiskHistoryStoreExpectation::absent()); }), Failure::unsafeLocation);

  fs::create_symlink(folder, tree.root() / "VeskLink");
  DiskHistoryStore linkedFolder(tree.root() / "VeskLink" / "disk-history.json");
  EXPECT_EQ(failureOf([&] { linkedFolder.readArchive(kNow); }), Failure::unsafeLocation);

  test::writeText(tree.root() / "file", "x");
  DiskHistoryStore underAFile(tree.root() / "file" / "disk-history.json");
  EXPECT_EQ(failureOf([&] { underAFile.save(oneSample(), DiskHistoryStoreExpectation::absent()); }), Failure::unsafeLocation);

  fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
  EXPECT_EQ(failureOf([&] { store.readArchive(kNow); }), Failure::unsafeLocation);
  EXPECT_EQ(failureOf([&] { store.save(oneSample(), DiskHistoryStoreExpectation::absent()); }), Failure::unsafeLocation);
  // The group bit is taken away again before the owner changes, so the second refusal is due to
  // the foreign owner alone. Changing the owner needs root, hence the condition.
  fs::permissions(folder, fs::perms::group_write, fs::perm_options::remove);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
    EXPECT_EQ(failureOf([&] { store.readArchive(kNow); }), Failure::unsafeLocation);
  }

  // The store can be constructed with such a path; the failure appears at the first read.
  for (const char* bad : {"relative/disk-history.json", "/", "/tmp/.."}) {
    DiskHistoryStore odd{fs::path(bad)};
    EXPECT_EQ(failureOf([&] { odd.readArchive(kNow); }), Failure::unsafeLocation) << bad;
  }
}

// A home below a folder its user may search but not list (as a root-owned 0711 folder): the
// first save creates the data folders below it and the archive reads back; a link on the way is
// still refused. Root reads every folder, so the store runs as another user.
TEST(DiskHistoryStorePermissions, FoldersOnTheWayNeedOnlyBeSearchable) {
  constexpr uid_t kUser = test::kNobody;
  test::FakeTree tree;
  const fs::path closed = tree.root() / "closed";
  const fs::path home = closed / "home";
  fs::create_directories(home);
  fs::create_directory_symlink(home, closed / "link");
  // Root has to hand the home folder to the other user, or the child could not create "share" and
  // "Vesk" below it. The closed folder above keeps its owner.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  }
  const test::UnlistedFolder unlisted(closed, tree.root());
  ASSERT_TRUE(unlisted.made());

  // The checks run in another process, so they report through a string, and an empty one means
  // success. The runtime errors pass through failureOf, which keeps a wrong result apart from a
  // failure of the store. The link leads to the same home that has just accepted a save, so only
  // the link can explain the last refusal.
  const std::string outcome = test::reportFromAChildAs(kUser, [&]() -> std::string {
    const DiskHistoryStore store(home / "share" / "Vesk" / "disk-history.json");
    std::optional<DiskHistoryStoreRevision> saved;
    const auto failure = failureOf([&] {
      if (store.readArchive(kNow).revision) throw std::runtime_error("an archive before the first save");
      saved = store.save(oneSample(), DiskHistoryStoreExpectation::absent());
      const auto read = store.readArchive(kNow);
      if (read.state != oneSample() || read.revision != saved) throw std::runtime_error("another archive read back");
    });
    if (failure) return "failed with " + std::to_string(static_cast<int>(*failure));
    const DiskHistoryStore throughLink(closed / "link" / "Vesk" / "disk-history.json");
    if (failureOf([&] { throughLink.save(oneSample(), DiskHistoryStoreExpectation::absent()); }) !=
        Failure::unsafeLocation)
      return "a link on the way was followed";
    return {};
  });
  EXPECT_EQ(outcome, "");
}

TEST_F(DiskHistoryStoreTest, ASecondWriterFailsAtOnceWhileTheLockIsHeld) {
  const auto revision = store.save(oneSample(), DiskHistoryStoreExpectation::absent());
  const std::string before = test::readText(archive);
  {
    // The inner block limits the life of the lock holder. Once it ends, the same save with the
    // same revision succeeds, which also shows that the refused attempt changed nothing.
    const auto holder = lockHolder(folder / ".disk-history.lock");
    EXPECT_EQ(failureOf([&] { store.save(oneSample(kNow + 1), DiskHistoryStoreExpectation::matching(revision)); }),
              Failure::writeUnavailable);
    EXPECT_EQ(test::readText(archive), before);
    EXPECT_EQ(store.readArchive(kNow).state, oneSample()) << "reads take no lock";
  }
  EXPECT_EQ(failureOf([&] { store.save(oneSample(kNow + 1), DiskHistoryStoreExpectation::matching(revision)); }),
            std::nullopt);
}

// A usable lock file is an empty regular file that others cannot read. Each row breaks one of
// these conditions after a good save, so the revision still matches and the lock file alone stops
// the next save. Reads go on working, as they do not depend on it.
TEST_F(DiskHistoryStoreTest, ALockFileThatIsNotTheStoresOwnStopsEverySave) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
  } cases[] = {
      {"holds data", [](const fs::path& lock) { test::writeText(lock, "pid 1"); }},
      {"readable by others", [](const fs::path& lock) { fs::permissions(lock, fs::perms::others_read, fs::perm_options::add); }},
      {"a link", [](const fs::path& lock) {
         fs::remove(lock);
         fs::create_symlink("/dev/null", lock);
       }},
      {"a FIFO", [](const fs::path& lock) {
         fs::remove(lock);
         ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    Scratch t;
    const auto revision = t.store.save(oneSample(), DiskHistoryStoreExpectation::absent());
    c.spoil(t.folder / ".disk-history.lock");
    EXPECT_EQ(failureOf([&] { t.store.save(oneSample(kNow + 1), DiskHistoryStoreExpectation::matching(revision)); }),
              Failure::writeUnavailable)
        << c.name;
    EXPECT_EQ(t.store.readArchive(kNow).state, oneSample()) << c.name;
  }
}

TEST_F(DiskHistoryStoreTest, TemporariesLeftByACrashedWriterAreRemovedAndOthersLeftAlone) {
  store.save(oneSample(), DiskHistoryStoreExpectation::absent());
  auto temporary = [&](const std::string& name, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    test::writeText(folder / name, "half a document");
    fs::permissions(folder / name, mode, fs::perm_options::replace);
    return name;
  };
  // This one fits on all counts: the archive's name with a dot in front, then a dot and six
  // letters or digits, mode 0600, and no lock held. The files after it miss one condition each:
  // another base name, seven characters, a hyphen, access for the group, or a lock held by a
  // running process.
  const std::string abandoned = temporary(".disk-history.json.Ab12Cd");
  const std::string otherFile = temporary(".notes.json.Ab12Cd");
  const std::string longer = temporary(".disk-history.json.Ab12Cde");
  const std::string otherLetters = temporary(".disk-history.json.Ab-2Cd");
  const std::string loose = temporary(".disk-history.json.Xy34Zw",
                                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string busy = temporary(".disk-history.json.Busy99");
  test::writeText(folder / "notes.txt", "mine");

  // The lock stands for a writer still at work. The variable must live until the listing below is
  // taken, because without the lock this file would look abandoned. The temporaries were made
  // after the save, so it is the read that removes them.
  const auto writer = lockHolder(folder / busy);
  EXPECT_EQ(store.readArchive(kNow).state, oneSample());
  const auto left = entries(folder);
  EXPECT_EQ(std::count(left.begin(), left.end(), abandoned), 0);
  for (const std::string& kept : {otherFile, longer, otherLetters, loose, busy, std::string("notes.txt")})
    EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
}

TEST_F(DiskHistoryStoreTest, AReadNormalizesButNeverRewrites) {
  // The first sample is 40 days old and the window covers 35. The save stores both samples as
  // given, and dropping the old one happens in the state that a read returns, which wasPruned
  // reports.
  DiskHistoryState old = oneSample(kNow - 40 * 86'400.0);
  old.volumeSamples.push_back(oneSample().volumeSamples[0]);
  store.save(old, DiskHistoryStoreExpectation::absent());
  const std::string before = test::readText(archive);
  const auto read = store.readArchive(kNow);
  EXPECT_TRUE(read.wasPruned);
  EXPECT_EQ(read.state, oneSample());
  EXPECT_EQ(test::readText(archive), before);
  EXPECT_TRUE(store.readArchive(kNow).wasPruned) << "the read did not rewrite it";
}

TEST_F(DiskHistoryStoreTest, ASaveThatCannotBeWrittenWholeWritesNothing) {
  DiskHistoryState other = oneSample();
  other.schemaVersion = 2;
  EXPECT_EQ(failureOf([&] { store.save(other, DiskHistoryStoreExpectation::absent()); }), Failure::unsupportedVersion);
  DiskHistoryState huge;
  // The identifiers alone take 5,000 * 250 = 1,250,000 bytes. The samples share date, volume and
  // capacity, so normalizing would leave a single one; the oversized failure shows that a save
  // measures the state as given.
  for (int i = 0; i < 5'000; ++i) huge.volumeSamples.push_back({kNow, std::string(250, 'v'), 2, 1});
  EXPECT_EQ(failureOf([&] { store.save(huge, DiskHistoryStoreExpectation::absent()); }), Failure::oversized);
  EXPECT_FALSE(fs::exists(archive));
}

TEST(DiskHistoryStoreLive, LivesInTheDataHomeWithItsLinksResolved) {
  test::TempHome home;
  const fs::path data = std::getenv("XDG_DATA_HOME");
  // Nothing exists at the data home yet, and the path comes back as it is. Asking for it must not
  // create the folder, or making the link below would fail.
  EXPECT_EQ(DiskHistoryStore::livePath(), data / "Vesk" / "disk-history.json");
  fs::create_directories(home.root() / "disk2" / "data");
  fs::create_symlink(home.root() / "disk2" / "data", data);
  // The store refuses links on the way to its archive, so a data home that is a link has to be
  // resolved beforehand. The expected path goes through canonical as well, because the temporary
  // root may itself lie behind a link.
  EXPECT_EQ(DiskHistoryStore::livePath(), fs::canonical(home.root()) / "disk2" / "data" / "Vesk" / "disk-history.json");
}

}  // namespace
}  // namespace vesk
