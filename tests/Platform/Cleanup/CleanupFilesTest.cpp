/*
 * Checks the descriptor-based folder access used for cleaning up: opening a folder below an anchor
 * without passing links, listing it, and walking a tree to stamp and measure it. Tables of cases
 * plant real files under a temporary root and compare the failure reason, which failureOf turns
 * from an exception into a value, with nullopt for success. Opened folders are recognised by
 * device and inode number, because a path alone could hide a link. A walk's budget carries its
 * clock as a function, through which tests let time run out or change files in mid-walk. Cases
 * that give files to another user need the right to change owners, normally root's.
 */
#include "Platform/Cleanup/CleanupFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "tests/support/ChildReport.h"
#include "tests/support/TempHome.h"
#include "tests/support/UnlistedFolder.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = test::kNobody;

// The clock stands still at 0 with the deadline at 1, so time never runs out and only the number
// of entries can. Tests that need a late or moving clock overwrite these fields.
CleanupBudget roomyBudget(long long entries = 1'000'000) {
  CleanupBudget budget;
  budget.remaining = entries;
  budget.now = [] { return Clock::Instant(0); };
  budget.deadline = Clock::Instant(1);
  return budget;
}

// An empty result means that the action ran to its end. Exceptions of other types are not caught
// here and reach the test itself.
std::optional<CleanupFailure> failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CleanupError& error) {
    return error.failure();
  }
  return std::nullopt;
}

CleanupIdentity identityOf(const fs::path& path) {
  // lstat keeps a link's own identity; stat would give that of its target and hide exactly the
  // mix-ups these tests look for.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

CleanupIdentity identityOf(int fd) { return CleanupFiles::stamp(fd).identity; }

void makeDirectories(const fs::path& path) { fs::create_directories(path); }

class CleanupFilesTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // Members are initialised in the order they are declared, so home has to stay above root, which
  // is built from it.
  fs::path root = home.root() / "files";
  void SetUp() override { makeDirectories(root); }
  UniqueFd openRoot() const { return CleanupFiles::openDirectory(root, "/"); }
};

}  // namespace

TEST(CleanupFilesComponents, SplitsAbsolutePathsWithoutAliases) {
  // Empty parts vanish, so "/a//b/" gives a and b, but ".." is kept as a component and not
  // resolved: resolving it in the text would be wrong behind a link, and openDirectory can refuse
  // it only if it is still there.
  struct Case {
    const char* path;
    std::vector<std::string> components;
  } const cases[] = {
      {"/", {}},
      {"/a/b", {"a", "b"}},
      {"/a//b/", {"a", "b"}},
      {"/tmp/x", {"tmp", "x"}},
      {"/var/x", {"var", "x"}},
      {"/a/../b", {"a", "..", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanupFiles::components(c.path), c.components) << c.path;
}

TEST_F(CleanupFilesTest, OpensTheDirectoryItselfFromAnyAnchorAboveIt) {
  makeDirectories(root / "a" / "b");
  // The anchor moves from the top of the file system down to the target itself, which leaves fewer
  // and in the end no components below it. Each time the same folder has to be reached.
  for (const fs::path& anchor : {fs::path("/"), root, root / "a", root / "a" / "b"}) {
    const auto fd = CleanupFiles::openDirectory(root / "a" / "b", anchor);
    EXPECT_EQ(identityOf(fd.get()), identityOf(root / "a" / "b")) << anchor;
    FileStamp opened;
    // This form also takes a device mapping and fills in a stamp of what it opened, which must
    // equal a stamp taken from the returned descriptor.
    const auto stamped = CleanupFiles::openDirectory(root / "a" / "b", anchor, CleanupFiles::sameDevice, opened);
    EXPECT_EQ(opened, CleanupFiles::stamp(stamped.get())) << anchor;
  }
  // The root folder has no components at all, so the walk has no step to take and must still
  // return a usable descriptor.
  const auto top = CleanupFiles::openDirectory("/", "/");
  EXPECT_EQ(identityOf(top.get()), identityOf("/"));
}

// Every way a path can lead somewhere else than where it says: each is refused with the reason,
// and a link is never reported as a missing item.
TEST_F(CleanupFilesTest, RefusesPathsThatLeaveTheirAnchorOrPassALink) {
  makeDirectories(root / "real" / "inner");
  test::writeText(root / "file", "x");
  fs::create_directory_symlink(root / "real", root / "link");
  fs::create_directory_symlink(root / "nowhere", root / "dangling");
  // The reason depends on what is met first. For root/absent/x a plain component is not there, so
  // it is missing; for root/dangling/x the link itself is met first, so it is unsafe although
  // nothing lies behind it either. Components above the anchor are held to the same rules, as the
  // cases with a link or ".." inside the anchor show.
  struct Case {
    const char* name;
    fs::path directory;
    fs::path anchor;
    CleanupFailure failure;
  } const cases[] = {
      {"link as last component", root / "link", "/", CleanupFailure::unsafe},
      {"link in the middle", root / "link" / "inner", "/", CleanupFailure::unsafe},
      {"dangling link", root / "dangling", "/", CleanupFailure::unsafe},
      {"below a dangling link", root / "dangling" / "x", "/", CleanupFailure::unsafe},
      {"a file in the path", root / "file" / "x", "/", CleanupFailure::unsafe},
      {"a file as target", root / "file", "/", CleanupFailure::unsafe},
      {"missing component", root / "absent" / "x", "/", CleanupFailure::missing},
      {"dot-dot", root / "real" / ".." / "real", "/", CleanupFailure::unsafe},
      {"dot", root / "." / "real", "/", CleanupFailure::unsafe},
      {"link above the anchor", root / "link" / "inner", root / "link" / "inner", CleanupFailure::unsafe},
      {"link as the anchor", root / "link", root / "link", CleanupFailure::unsafe},
      {"a file as the anchor", root / "file", root / "file", CleanupFailure::unsafe},
      {"missing anchor", root / "absent" / "x", root / "absent", CleanupFailure::missing},
      {"dot-dot above the anchor", root / "real" / ".." / "real", root / "real" / ".." / "real",
       CleanupFailure::unsafe},
      {"outside the anchor", root / "real", root / "other", CleanupFailure::unsafe},
      {"anchor below the target", root, root / "real", CleanupFailure::unsafe},
      {"relative path", "files/real", "/", CleanupFailure::unsafe},
      {"empty path", "", "/", CleanupFailure::unsafe},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureOf([&] { CleanupFiles::openDirectory(c.directory, c.anchor); }), c.failure) << c.name;
}

// A folder one may search but not list (as a root-owned 0711 folder above a home) is only
// passed through on the way, above or below the anchor: only the folder asked for must be
// readable, and a link on the way is still refused. Root reads every folder, so the opening
// runs as another user.
TEST_F(CleanupFilesTest, PassesThroughFoldersItMaySearchButNotList) {
  const fs::path closed = root / "closed";
  makeDirectories(closed / "open" / "inner");
  fs::create_directory_symlink(closed / "open", closed / "link");
  // Made after the folders and the link, so that the setup is finished before the access to the
  // closed folder is narrowed.
  const test::UnlistedFolder unlisted(closed, home.root());
  ASSERT_TRUE(unlisted.made());
  struct Case {
    const char* name;
    fs::path directory;
    fs::path anchor;
    std::optional<CleanupFailure> failure;
  } const cases[] = {
      {"below the anchor", closed / "open", root, std::nullopt},
      {"two below the anchor", closed / "open" / "inner", root, std::nullopt},
      {"as the anchor", closed / "open" / "inner", closed, std::nullopt},
      {"above the anchor", closed / "open" / "inner", closed / "open" / "inner", std::nullopt},
      {"the unlisted folder itself", closed, root, CleanupFailure::unreadable},
      {"a link below it, below the anchor", closed / "link" / "inner", root, CleanupFailure::unsafe},
      {"a link below it, above the anchor", closed / "link" / "inner", closed / "link" / "inner",
       CleanupFailure::unsafe},
  };
  // Collected here, before the user changes. Cases that must fail get no identity, so one that
  // wrongly reaches a folder differs from its expectation as well.
  std::vector<std::optional<CleanupIdentity>> expected;
  for (const auto& c : cases) expected.push_back(c.failure ? std::nullopt : std::optional(identityOf(c.directory)));

  // A failed expectation inside another process would not count in this one, so the child gathers
  // the names of the wrong cases as text and the parent compares that with an empty string.
  const std::string outcome = test::reportFromAChildAs(test::kNobody, [&] {
    std::string wrong;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      std::optional<CleanupIdentity> reached;
      const auto failure = failureOf([&] {
        const auto fd = CleanupFiles::openDirectory(cases[i].directory, cases[i].anchor);
        CleanupBudget budget = roomyBudget();
        CleanupFiles::names(fd.get(), budget);  // opened for reading
        // Set only when both the opening and the listing succeeded, so a descriptor that cannot be
        // read leaves it empty.
        reached = identityOf(fd.get());
      });
      if (failure != cases[i].failure || reached != expected[i]) wrong += std::string(cases[i].name) + "; ";
    }
    return wrong;
  });
  EXPECT_EQ(outcome, "");
}

// /proc is a volume of its own on every Linux machine: reaching into it from an anchor above it
// crosses volumes, while an anchor on it (a volume above the anchor) is fine.
TEST_F(CleanupFilesTest, StaysOnTheAnchorsVolumeBelowTheAnchorOnly) {
  EXPECT_EQ(failureOf([] { CleanupFiles::openDirectory("/proc/sys", "/"); }), CleanupFailure::unsafe);
  EXPECT_EQ(failureOf([] { CleanupFiles::openDirectory("/proc/sys", "/proc"); }), std::nullopt);

  // The mapping decides which device counts: a directory it maps elsewhere below the anchor is
  // another volume, above the anchor it is not.
  makeDirectories(root / "mount" / "inside");
  // Stands in for a mount point without mounting anything: if root is on device D, the mapping
  // answers D + 1 for root/mount and D for every other folder.
  const auto elsewhere = [&](const fs::path& directory, std::uint64_t device) {
    return directory == root / "mount" ? device + 1 : device;
  };
  EXPECT_EQ(failureOf([&] { CleanupFiles::openDirectory(root / "mount", root, elsewhere); }), CleanupFailure::unsafe);
  EXPECT_EQ(
      failureOf([&] { CleanupFiles::openDirectory(root / "mount" / "inside", root / "mount" / "inside", elsewhere); }),
      std::nullopt);
  // Its children are on the real device again, which differs from the anchor's mapped one.
  EXPECT_EQ(failureOf([&] { CleanupFiles::openDirectory(root / "mount" / "inside", root, elsewhere); }),
            CleanupFailure::unsafe);
}

TEST_F(CleanupFilesTest, ListsSortedNamesWithinTheEntryBudget) {
  // Created out of order, so a sorted result does not come from the order of creation.
  for (const char* name : {"b", "a", "c"}) test::writeText(root / name, "");
  const auto fd = openRoot();

  // Three names use up a budget of three exactly: reaching 0 is allowed, needing a fourth is not.
  auto exact = roomyBudget(3);
  EXPECT_EQ(CleanupFiles::names(fd.get(), exact), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(exact.remaining, 0);
  // The caller's descriptor is still open and lists again.
  auto more = roomyBudget(3);
  EXPECT_EQ(CleanupFiles::names(fd.get(), more).size(), 3u);

  // One entry short fails the whole call; a caller never takes a cut-off list for a complete one.
  auto short1 = roomyBudget(2);
  EXPECT_EQ(failureOf([&] { CleanupFiles::names(fd.get(), short1); }), CleanupFailure::limit);

  auto late = roomyBudget();
  late.deadline = Clock::Instant(0);  // now() == deadline is no longer within budget
  EXPECT_EQ(failureOf([&] { CleanupFiles::names(fd.get(), late); }), CleanupFailure::limit);

  // A requested stop has an exception of its own, so a caller can tell a cancelled run from one
  // that ran out of budget.
  std::stop_source stop;
  auto cancelled = roomyBudget();
  cancelled.stop = stop.get_token();
  stop.request_stop();
  EXPECT_THROW(CleanupFiles::names(fd.get(), cancelled), CleanupCancelled);
}

TEST_F(CleanupFilesTest, LastActivityCountsAccessOnlyForRegularFiles) {
  makeDirectories(root / "dir");
  test::writeText(root / "file", "x");
  // An access time far in the future stands out from every other time of the entry.
  const struct timespec times[2] = {{4102444800, 0}, {UTIME_OMIT, UTIME_OMIT}};  // 2100-01-01
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "dir").c_str(), times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "file").c_str(), times, 0), 0);
  const auto fd = openRoot();
  const auto future = Dates::fromSecondsSince1970(4102444800);
  EXPECT_EQ(CleanupFiles::lastActivity(fd.get(), "file"), future);
  // The folder has the same future access time as the file, but it is left out. Merely listing a
  // folder can update that time, so it says little about use.
  EXPECT_LT(CleanupFiles::lastActivity(fd.get(), "dir"), future);
  EXPECT_EQ(failureOf([&] { CleanupFiles::lastActivity(fd.get(), "absent"); }), CleanupFailure::missing);
  EXPECT_EQ(failureOf([&] { CleanupFiles::stamp(fd.get(), "absent"); }), CleanupFailure::missing);
}

TEST_F(CleanupFilesTest, TreeStampsEverythingAndCountsAllocatedFileBlocks) {
  makeDirectories(root / "item" / "sub" / "empty");
  test::writeText(root / "item" / "a", std::string(10000, 'a'));
  test::writeText(root / "item" / "sub" / "b", std::string(5000, 'b'));
  fs::create_symlink("a", root / "item" / "link");
  const auto fd = openRoot();
  auto budget = roomyBudget();
  // The last argument switches on the strict refusals. It is off here because the item holds a
  // symbolic link, which a strict walk rejects.
  const auto tree = CleanupFiles::tree(fd.get(), "item", budget, false, false);

  std::vector<std::string> keys;
  for (const auto& [key, stamp] : tree.stamps) {
    // Keys are paths relative to the item, and the item itself has the empty key; joining that to
    // the path would add a trailing slash, hence the separate case.
    keys.push_back(key);
    EXPECT_EQ(stamp.identity, identityOf(key.empty() ? root / "item" : root / "item" / key)) << key;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "link", "sub", "sub/b", "sub/empty"}));
  // Only files and links count, by their own blocks; the link is not followed.
  std::uint64_t expected = 0;
  for (const char* name : {"a", "sub/b", "link"}) {
    struct stat st {};
    ::lstat((root / "item" / name).c_str(), &st);
    // st_blocks counts units of 512 bytes whatever the file system's block size. With blocks of
    // 4096 bytes, for example, a file of 10000 bytes takes three of them: 24 units, or 12288
    // bytes.
    expected += 512 * static_cast<std::uint64_t>(st.st_blocks);
  }
  EXPECT_EQ(tree.bytes, expected);
  EXPECT_GT(tree.bytes, 0u);

  auto emptyBudget = roomyBudget();
  // The temporary descriptor lives until the whole call has returned, so it stays open during the
  // walk. The item is an empty folder, and folders add nothing to the total.
  const auto empty = CleanupFiles::tree(CleanupFiles::openDirectory(root / "item" / "sub", "/").get(), "empty",
                                        emptyBudget, false, false);
  EXPECT_EQ(empty.bytes, 0u);
}

// What the strict categories refuse inside an item, and what every walk refuses.
TEST_F(CleanupFilesTest, RefusesLinksSpecialFilesAndOtherOwnersInside) {
  // Two expectations per case: links of both kinds are refused only by the strict walk, while
  // special files and other owners are refused by both.
  struct Case {
    const char* name;
    std::function<void(const fs::path& item)> plant;
    std::optional<CleanupFailure> strict;
    std::optional<CleanupFailure> lenient;
  } const cases[] = {
      {"plain", [](const fs::path&) {}, std::nullopt, std::nullopt},
      {"symbolic link", [](const fs::path& i) { fs::create_symlink("/etc/passwd", i / "l"); }, CleanupFailure::unsafe,
       std::nullopt},
      {"hard link",
       [](const fs::path& i) {
         // Both names lie inside the item, and the file is still refused when strict: its link
         // count is 2, wherever the second name may be.
         test::writeText(i / "f", "x");
         fs::create_hard_link(i / "f", i / "g");
       },
       CleanupFailure::unsafe, std::nullopt},
      {"fifo", [](const fs::path& i) { ::mkfifo((i / "p").c_str(), 0600); }, CleanupFailure::unsafe,
       CleanupFailure::unsafe},
      {"socket",
       [](const fs::path& i) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const auto path = (i / "s").string();
         // Copies at most one byte less than the field holds, so the zero from the initialisation
         // still ends the path. Binding creates the entry on disk, and it stays there after the
         // socket is closed.
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
         ::close(s);
       },
       CleanupFailure::unsafe, CleanupFailure::unsafe},
      {"another user's file",
       [](const fs::path& i) {
         // Planted a folder further down, so the owner has to be checked throughout the walk and
         // not just at the item.
         test::writeText(i / "deep" / "f", "x");
         ASSERT_EQ(::lchown((i / "deep" / "f").c_str(), kOtherUser, kOtherUser), 0);
       },
       CleanupFailure::unsafe, CleanupFailure::unsafe},
  };
  for (const auto& c : cases) {
    const fs::path item = root / c.name;
    makeDirectories(item / "x");
    test::writeText(item / "x" / "data", "data");
    c.plant(item);
    const auto fd = openRoot();
    for (const bool strict : {true, false}) {
      // A walk uses up entries, so each one gets a new budget; otherwise the second could fail for
      // the wrong reason.
      auto budget = roomyBudget();
      EXPECT_EQ(failureOf([&] { CleanupFiles::tree(fd.get(), c.name, budget, false, strict); }),
                strict ? c.strict : c.lenient)
          << c.name << (strict ? " strict" : " lenient");
    }
  }
}

TEST_F(CleanupFilesTest, RefusesItemsThatAreNotTheUsersOrNotFilesAndFolders) {
  makeDirectories(root / "theirs");
  ASSERT_EQ(::chown((root / "theirs").c_str(), kOtherUser, kOtherUser), 0);
  // As the item itself a link is refused even by the lenient walk, although the same walk accepts
  // links further inside.
  fs::create_symlink("/", root / "link");
  ::mkfifo((root / "fifo").c_str(), 0600);
  const auto fd = openRoot();
  for (const char* name : {"theirs", "link", "fifo"}) {
    auto budget = roomyBudget();
    EXPECT_EQ(failureOf([&] { CleanupFiles::tree(fd.get(), name, budget, false, false); }), CleanupFailure::unsafe)
        << name;
  }
  auto budget = roomyBudget();
  EXPECT_EQ(failureOf([&] { CleanupFiles::tree(fd.get(), "absent", budget, false, false); }), CleanupFailure::missing);
}

TEST_F(CleanupFilesTest, WalksSixtyThreeLevelsButNotSixtyFour) {
  fs::path deep = root / "item";
  // The item is the starting point, and 63 folders named d are nested below it; this is the
  // deepest tree that still passes.
  for (int level = 0; level < 63; ++level) deep /= "d";
  makeDirectories(deep);
  const auto fd = openRoot();
  auto budget = roomyBudget();
  EXPECT_EQ(failureOf([&] { CleanupFiles::tree(fd.get(), "item", budget, false, true); }), std::nullopt);
  makeDirectories(deep / "d");
  // A fresh budget makes sure that the limit reported comes from the depth of 64 and not from
  // entries spent by the first walk.
  auto again = roomyBudget();
  EXPECT_EQ(failureOf([&] { CleanupFiles::tree(fd.get(), "item", again, false, true); }), CleanupFailure::limit);
}

// Changes made while the walk runs — injected through the budget's clock, which the walk reads
// before every entry — must never go unnoticed.
TEST_F(CleanupFilesTest, NoticesAnItemChangingDuringItsWalk) {
  // The expected reason depends on how the change comes to light: through the folder's own stamp
  // it is "changed", through a listed entry that can no longer be examined it is "unreadable".
  struct Case {
    const char* name;
    std::function<void(const fs::path& item)> change;
    CleanupFailure failure;
  } const cases[] = {
      {"file added", [](const fs::path& i) { test::writeText(i / "new", "x"); }, CleanupFailure::changed},
      {"file removed", [](const fs::path& i) { fs::remove(i / "b"); }, CleanupFailure::unreadable},
      {"folder replaced by another folder",
       [](const fs::path& i) {
         fs::rename(i / "c", i / "old-c");
         makeDirectories(i / "c");
       },
       CleanupFailure::changed},
      // The link is taken as a link, never followed; the folder holding it has changed.
      {"folder swapped for a link",
       [](const fs::path& i) {
         fs::rename(i / "c", i / "old-c");
         fs::create_directory_symlink("/", i / "c");
       },
       CleanupFailure::changed},
  };
  for (const auto& c : cases) {
    const fs::path item = root / c.name;
    makeDirectories(item / "c");
    test::writeText(item / "a", "a");
    test::writeText(item / "b", "b");
    // An old modification time, so a change shows even within one tick of the file-system clock.
    const struct timespec old[2] = {{UTIME_OMIT, UTIME_OMIT}, {1000000000, 0}};
    // Has to come after the files are made, because each new entry sets the folder's modification
    // time again.
    ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), old, 0), 0);
    const auto fd = openRoot();
    auto budget = roomyBudget();
    int reads = 0;
    // The clock is read once by the tree, once by the walk, once per listed name, then before
    // each entry: the sixth read comes just before the walk looks at "a".
    budget.now = [&] {
      // The names a, b and c take three reads, so 1 + 1 + 3 = 5 have passed and the list is
      // complete. A file added now is not on it and shows only in the folder's stamp, while b,
      // removed now, is still on it and is looked for in vain. The exact comparison makes the
      // change happen once.
      if (++reads == 6) c.change(item);
      return Clock::Instant(0);
    };
    EXPECT_EQ(failureOf([&] { CleanupFiles::tree(fd.get(), c.name, budget, false, false); }), c.failure) << c.name;
  }
}

TEST_F(CleanupFilesTest, ReportsTheDescriptorsCurrentPathUnlessItWasRemoved) {
  makeDirectories(root / "before");
  const auto fd = CleanupFiles::openDirectory(root / "before", "/");
  // The path is asked of the open descriptor, not remembered from the opening, so it follows the
  // rename below. Once the folder is removed there is no path to give, and an invalid descriptor
  // gets the same empty answer instead of an exception.
  EXPECT_EQ(CleanupFiles::currentDirectoryPath(fd.get()), root / "before");
  fs::rename(root / "before", root / "after");
  EXPECT_EQ(CleanupFiles::currentDirectoryPath(fd.get()), root / "after");
  fs::remove(root / "after");
  EXPECT_EQ(CleanupFiles::currentDirectoryPath(fd.get()), std::nullopt);
  EXPECT_EQ(CleanupFiles::currentDirectoryPath(-1), std::nullopt);
}
