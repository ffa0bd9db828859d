/*
 * Checks UninstallFiles on real files below a temporary home: path rules that work on text alone,
 * folders opened without crossing links or other users' folders, and snapshots that walk an item
 * under limits of count, depth and time. Refusals are compared by their UninstallFailure value,
 * which failureOf takes from the thrown error. Some tests hand files to another user id with
 * chown, so they need root and stop at the assertion without it.
 */
#include "Platform/Uninstall/UninstallFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/ChildReport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"
#include "tests/support/UninstallChecks.h"
#include "tests/support/UnlistedFolder.h"

using namespace vesk;
using test::failureOf;
namespace fs = std::filesystem;

namespace {

// A folder of the test's own, its path free of links.
class UninstallFilesTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // Resolved first because openDirectory refuses a link anywhere on the way, and a temporary
  // folder may itself lie behind one. canonical needs an existing path, so "files" is appended
  // afterwards and made in SetUp. home must stay declared above, as members are initialised in
  // that order.
  fs::path root = fs::canonical(home.root()) / "files";
  ManualClock clock;

  void SetUp() override { fs::create_directories(root); }

  // Makes the missing parent folders too. relative must not begin with a slash, since operator/
  // would then drop root.
  fs::path write(const std::string& relative, const std::string& text = "data") {
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    test::writeText(path, text);
    return path;
  }


  // Space taken on disk, not length: st_blocks counts units of 512 bytes whatever the file
  // system's block size, so 24 blocks are 12288 bytes. lstat measures a link itself.
  std::uint64_t blocksOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
  }
};

}  // namespace

TEST(UninstallFilesShape, SafeURLAndDescendant) {
  struct Shape {
    std::string path;
    bool safe;
  };
  // The explicit length 4 keeps the zero byte in the last path; a plain literal would end there
  // and pass as "/a".
  for (const Shape& shape : {Shape{"/Applications/Foo.app", true}, Shape{"/", true}, Shape{"/a//b/", true},
                             Shape{"", false}, Shape{"Applications/Foo.app", false}, Shape{"/a/../b", false},
                             Shape{"/a/./b", false}, Shape{"/a/..", false}, Shape{std::string("/a\0b", 4), false}})
    EXPECT_EQ(UninstallFiles::safeURL(shape.path), shape.safe) << shape.path;

  struct Inside {
    const char* child;
    const char* parent;
    bool inside;
  };
  // A whole component must match, so "/ab" is not in "/a". A folder is not inside itself, except
  // for the root, and an empty parent acts as the root.
  for (const Inside& c : {Inside{"/a/b", "/a", true}, Inside{"/a/b", "/a/", true}, Inside{"/a", "/a", false},
                          Inside{"/ab", "/a", false}, Inside{"/", "/", true}, Inside{"/x", "", true}})
    EXPECT_EQ(UninstallFiles::descendant(c.child, c.parent), c.inside) << c.child << " in " << c.parent;

  // A trailing slash is ignored here, whereas fs::path::parent_path would turn "/a/b.app/" into
  // "/a/b.app".
  EXPECT_EQ(UninstallFiles::lastComponent("/a/b.app/"), "b.app");
  EXPECT_EQ(UninstallFiles::parentOf("/a/b.app/"), fs::path("/a"));
  EXPECT_EQ(UninstallFiles::parentOf("/a"), fs::path("/"));
}

TEST_F(UninstallFilesTest, OpensFoldersOnlyWithoutLinksAndOfRootOrThisUser) {
  fs::create_directories(root / "real/inner");
  fs::create_directory_symlink(root / "real", root / "link");
  fs::create_directories(root / "foreign/inner");
  ASSERT_EQ(::chown((root / "foreign").c_str(), 12345, 12345), 0);
  write("file");

  EXPECT_TRUE(UninstallFiles::openDirectory(root / "real/inner"));
  EXPECT_TRUE(UninstallFiles::openDirectory("/"));
  EXPECT_EQ(failureOf([&] { UninstallFiles::openDirectory(root / "link/inner"); }), UninstallFailure::unsafe);
  EXPECT_EQ(failureOf([&] { UninstallFiles::openDirectory(root / "missing/inner"); }), UninstallFailure::missing);
  // inner belongs to this user, but the folder above it does not: ownership is checked along the
  // whole path.
  EXPECT_EQ(failureOf([&] { UninstallFiles::openDirectory(root / "foreign/inner"); }), UninstallFailure::unsafe);
  EXPECT_EQ(failureOf([&] { UninstallFiles::openDirectory(root / "file"); }), UninstallFailure::unsafe);
  EXPECT_EQ(failureOf([&] { UninstallFiles::openDirectory("relative"); }), UninstallFailure::unsafe);

  // A link is stamped as itself.
  EXPECT_TRUE(UninstallFiles::stamp(root / "link").isSymbolicLink());
  EXPECT_EQ(failureOf([&] { UninstallFiles::stamp(root / "absent"); }), UninstallFailure::missing);
}

// A folder of root's that others may search but not list (mode 0311) on the way to the user's
// items: the uninstaller reaches through it as the user does in a file manager.
TEST_F(UninstallFilesTest, PassesThroughRootsFoldersItMaySearchButNotList) {
  const fs::path closed = root / "closed";
  write("closed/open/app/file");
  fs::create_directory_symlink(closed / "open", closed / "link");
  const test::UnlistedFolder unlisted(closed, home.root());
  ASSERT_TRUE(unlisted.made());
  struct Case {
    const char* name;
    fs::path folder;
    std::optional<UninstallFailure> failure;
  } const cases[] = {
      {"below it", closed / "open", std::nullopt},
      {"two below it", closed / "open" / "app", std::nullopt},
      {"the unlisted folder itself", closed, UninstallFailure::unsafe},
      {"a link below it", closed / "link" / "app", UninstallFailure::unsafe},
  };

  // The child runs as an unprivileged user because mode bits do not hold root back. It collects
  // failures as text, since a gtest expectation failing in the child would not reach this process.
  const std::string outcome = test::reportFromAChildAs(test::kNobody, [&] {
    std::string wrong;
    for (const auto& c : cases) {
      std::optional<UninstallFailure> failure;
      bool listed = false;
      try {
        const UniqueFd folder = UninstallFiles::openDirectory(c.folder);
        // fdopendir takes over the descriptor it is given, so it gets a duplicate and the UniqueFd
        // keeps its own. It also proves the folder can be listed, which a descriptor opened with
        // O_PATH could not.
        DIR* listing = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
        listed = listing != nullptr;
        if (listing) ::closedir(listing);
      } catch (const UninstallError& error) {
        failure = error.failure();
      }
      if (failure != c.failure || listed != !c.failure) wrong += std::string(c.name) + "; ";
    }
    try {
      if (!UninstallFiles::snapshot(closed / "open" / "app", 100, std::chrono::seconds(10), clock).entries.contains("file"))
        wrong += "the snapshot below it; ";
    } catch (const UninstallError&) {
      wrong += "the snapshot below it; ";
    }
    return wrong;
  });
  EXPECT_EQ(outcome, "");
}

TEST_F(UninstallFilesTest, SnapshotRecordsEveryObjectOnceAndLinksAsLinks) {
  const fs::path item = root / "Item";
  write("Item/file", std::string(10000, 'x'));
  write("Item/sub/deeper");
  fs::create_symlink("/etc/passwd", item / "link");
  fs::create_hard_link(item / "file", item / "sub/hard");

  const auto snapshot = UninstallFiles::snapshot(item, 100, std::chrono::seconds(10), clock);
  std::vector<std::string> keys;
  for (const auto& [key, stamp] : snapshot.entries) keys.push_back(key);
  // The empty key is the item itself; the others are paths relative to it.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "file", "link", "sub", "sub/deeper", "sub/hard"}));
  EXPECT_TRUE(snapshot.entries.at("link").isSymbolicLink());
  EXPECT_EQ(snapshot.root().identity, UninstallFiles::stamp(item).identity);
  // The hard-linked file once, the link not at all.
  EXPECT_EQ(snapshot.bytes, blocksOf(item) + blocksOf(item / "file") + blocksOf(item / "sub") +
                                blocksOf(item / "sub/deeper"));

  // The limit counts the item too: six entries fit in 6 and not in 5.
  EXPECT_NO_THROW(UninstallFiles::snapshot(item, 6, std::chrono::seconds(10), clock));
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(item, 5, std::chrono::seconds(10), clock); }), UninstallFailure::incomplete);
  // A link is recorded when found inside an item but refused as the item itself.
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(item / "link", 10, std::chrono::seconds(10), clock); }),
            UninstallFailure::unsafe);
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(item / "missing", 10, std::chrono::seconds(10), clock); }),
            UninstallFailure::missing);

  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(UninstallFiles::snapshot(item, 100, std::chrono::seconds(10), clock, stop.get_token()), CleanupCancelled);

  // The time limit runs on the given clock: a walk that finds four seconds gone at every look
  // runs out of ten, and not of five minutes.
  clock.stepEachReading(std::chrono::seconds(4));
  // Three steps make 12 seconds, past the ten allowed; five minutes would take 75 steps.
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(item, 100, std::chrono::seconds(10), clock); }),
            UninstallFailure::incomplete);
  EXPECT_NO_THROW(UninstallFiles::snapshot(item, 100, std::chrono::minutes(5), clock));

  // Something may be at a path unless the kernel says nothing is there; a link is not followed.
  EXPECT_TRUE(UninstallFiles::mayExist(item / "file"));
  fs::create_symlink(root / "nowhere", item / "dangling");
  EXPECT_TRUE(UninstallFiles::mayExist(item / "dangling"));
  EXPECT_FALSE(UninstallFiles::mayExist(item / "missing"));
  EXPECT_FALSE(UninstallFiles::mayExist(item / "missing/below"));
}

TEST_F(UninstallFilesTest, SnapshotStopsAtSixtyFourLevelsBelowTheItem) {
  fs::path deepest = root / "Deep";
  for (int level = 0; level < 64; ++level) deepest /= "d";
  fs::create_directories(deepest);
  // The item and 64 folders are 65 objects, far below the limit of 1000, so only depth can cause
  // the failure that follows.
  EXPECT_NO_THROW(UninstallFiles::snapshot(root / "Deep", 1000, std::chrono::seconds(10), clock));
  fs::create_directory(deepest / "d");
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(root / "Deep", 1000, std::chrono::seconds(10), clock); }),
            UninstallFailure::incomplete);
}

TEST_F(UninstallFilesTest, SnapshotRefusesSpecialFilesOtherUsersAndUndecodableNames) {
  write("Socket/file");
  const fs::path socketPath = root / "Socket/socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind creates the socket's entry in the folder, so the snapshot below meets a special file.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(root / "Socket", 10, std::chrono::seconds(10), clock); }),
            UninstallFailure::unsafe);
  ::close(fd);

  write("Foreign/file");
  // Only the file changes hands, so the refusal comes from an entry inside the item, not from the
  // item.
  ASSERT_EQ(::chown((root / "Foreign/file").c_str(), 12345, 12345), 0);
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(root / "Foreign", 10, std::chrono::seconds(10), clock); }),
            UninstallFailure::unsafe);

  // The byte 0xFF never occurs in UTF-8, so this name cannot be decoded.
  write("Names/" + std::string("bad\xff", 4));
  EXPECT_EQ(failureOf([&] { UninstallFiles::snapshot(root / "Names", 10, std::chrono::seconds(10), clock); }),
            UninstallFailure::unsafe);
}
