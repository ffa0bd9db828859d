/*
 * Checks the life of a staging folder: created on construction inside an already open parent, and
 * removed at destruction only if it is still the same folder, is empty and was not marked to be
 * kept. One test interferes with the folder between those two moments and looks at what remains.
 * The other shows that a parent which cannot be written to gives an error and leaves nothing
 * behind.
 */
#include "Core/Cleanup/CleanupStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Cleanup/CleanupNames.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/UniqueFd.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class CleanupStagingTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so the tests can rely on a valid
  // parent descriptor.
  void SetUp() override {
    fs::create_directories(parentURL);
    parent = UniqueFd(::open(parentURL.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent);
  }
  // Keep home declared first: members are initialised in order, and parentURL is built from its
  // root. Destruction runs the other way, so the descriptor is closed before the home goes.
  test::TempHome home;
  const fs::path parentURL = home.root() / "parent";
  UniqueFd parent;
};

// What happens to the folder while the staging lives, and what the parent holds afterwards.
TEST_F(CleanupStagingTest, RemovesOnlyItsOwnEmptyFolder) {
  struct Case {
    const char* what;
    std::function<void(CleanupStaging&, const fs::path& folder)> meanwhile;
    bool matches;   // matchesOriginalPath() after `meanwhile`
    bool folderLeft;  // a folder under the staging's name after it is gone
  };
  const Case cases[] = {
      {"nothing", [](CleanupStaging&, const fs::path&) {}, true, false},
      {"kept", [](CleanupStaging& staging, const fs::path&) { staging.keep(); }, true, true},
      {"the item still inside", [](CleanupStaging&, const fs::path& folder) { test::writeText(folder / "item", "x"); },
       true, true},
      {"replaced by another folder",
       [](CleanupStaging&, const fs::path& folder) {
         // The original folder is moved, not deleted, so its inode stays in use and the new folder
         // is sure to have a different one. The path looks the same; only the identity gives the
         // swap away.
         fs::rename(folder, folder.parent_path() / "moved-away");
         fs::create_directory(folder);
       },
       false, true},
      {"replaced by a file",
       [](CleanupStaging&, const fs::path& folder) {
         fs::remove(folder);
         test::writeText(folder, "not a folder");
       },
       false, false},
      {"gone", [](CleanupStaging&, const fs::path& folder) { fs::remove(folder); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the inner block because the path is needed after the staging's destructor
    // has run at the end of that block.
    fs::path folder;
    {
      CleanupStaging staging(parent.get(), parentURL);
      folder = staging.originalURL();
      EXPECT_EQ(folder.parent_path(), parentURL);
      EXPECT_TRUE(staging.name().starts_with(CleanupNames::kStagingPrefix));
      EXPECT_EQ(folder.filename(), staging.name());
      struct stat made {};
      // lstat does not follow links, so a link to a folder would not pass as the staging folder.
      ASSERT_EQ(::lstat(folder.c_str(), &made), 0);
      EXPECT_TRUE(S_ISDIR(made.st_mode));
      EXPECT_EQ(made.st_mode & 0777, 0700u);
      EXPECT_EQ(staging.identity(), (CleanupIdentity{made.st_dev, made.st_ino}));
      EXPECT_TRUE(staging.matchesOriginalPath());
      c.meanwhile(staging, folder);
      EXPECT_EQ(staging.matchesOriginalPath(), c.matches);
    }
    // A file under the name counts as no folder. symlink_status reports an absent path as a status
    // instead of throwing.
    EXPECT_EQ(fs::is_directory(fs::symlink_status(folder)), c.folderLeft);
    // Clears leftovers such as "moved-away". The old descriptor still refers to the deleted
    // parent, so it has to be opened again for the next row.
    fs::remove_all(parentURL);
    fs::create_directories(parentURL);
    parent = UniqueFd(::open(parentURL.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
}

// No folder to make it in, or one this user may not write to (root writes anywhere).
TEST_F(CleanupStagingTest, AParentItCannotWriteToIsUnreadable) {
  fs::permissions(parentURL, fs::perms::owner_read | fs::perms::owner_exec);
  // The invalid descriptor is tried for every user, the write-protected parent only when not root,
  // whom permission bits do not stop.
  std::vector<int> parents = {-1};
  if (::geteuid() != 0) parents.push_back(parent.get());
  for (const int folder : parents) {
    try {
      CleanupStaging staging(folder, parentURL);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "made in " << folder;
    } catch (const CleanupError& error) {
      EXPECT_EQ(error.failure(), CleanupFailure::unreadable) << folder;
    }
  }
  fs::permissions(parentURL, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(parentURL));
}

}  // namespace
}  // namespace vesk
