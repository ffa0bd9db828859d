/*
 * Checks the private folder that an item is moved into before removal, and the witness that later
 * proves where the item went. The tests work on real files below a temporary home: they open the
 * parent folder, create the staging folder in it, move an item in by descriptor and then rename
 * things from outside. Identity, meaning device and inode, decides the outcome, so an object is
 * followed to a new path while a newcomer under its old name is rejected.
 */
#include "Platform/Uninstall/UninstallStaging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/Uninstall/UninstallTrashWitness.h"
#include "tests/support/TempHome.h"
#include "tests/support/UninstallChecks.h"

using namespace vesk;
using test::failureOf;
namespace fs = std::filesystem;

namespace {

class UninstallStagingTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // The root is made canonical because the tests compare whole paths for equality, and a symbolic
  // link in the temporary path would make two spellings of one place differ. It reads home, so it
  // must stay declared after it.
  fs::path parent = fs::canonical(home.root()) / "parent";
  UniqueFd parentFD;

  void SetUp() override {
    fs::create_directories(parent);
    parentFD = UninstallFiles::openDirectory(parent);
  }

  // Moves `name` of the parent into the staging folder, as the removal does.
  void stageItem(const UninstallStaging& staging, const std::string& name) {
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_TRUE(UninstallFiles::renameExclusive(parentFD.get(), name, staging.fd(), name));
  }
};


}  // namespace

TEST_F(UninstallStagingTest, IsAPrivateFolderBesideTheItem) {
  const UninstallStaging staging(parentFD.get(), parent);
  // The prefix takes 16 characters, which leaves 36 for the part that follows it.
  EXPECT_EQ(staging.name().size(), 52u);
  EXPECT_TRUE(staging.name().starts_with(".vesk-uninstall-"));
  EXPECT_EQ(staging.url(), parent / staging.name());
  struct stat status {};
  ASSERT_EQ(::stat(staging.url().c_str(), &status), 0);
  // The mask 07777 also keeps the set-id and sticky bits, so the mode must be exactly 0700 with
  // none of them set.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(staging.identity(), (CleanupIdentity{status.st_dev, status.st_ino}));
  EXPECT_TRUE(staging.matchesOriginalPath());
  staging.removeEmptyIfStillOwned();
  EXPECT_FALSE(fs::exists(staging.url()));
}

TEST_F(UninstallStagingTest, FollowsTheFolderWhereverItWasMovedButOnlyToTheSameObject) {
  test::writeText(parent / "Item", "item");
  const UninstallStaging staging(parentFD.get(), parent);
  stageItem(staging, "Item");
  // A rename within one volume keeps the inode, so this identity stays valid through the moves
  // below.
  const CleanupIdentity item = UninstallFiles::stamp(staging.url() / "Item").identity;
  EXPECT_EQ(staging.recoveryURL("Item", item), staging.url() / "Item");

  // The user moves the folder elsewhere on the volume.
  const fs::path moved = fs::canonical(home.root()) / "moved";
  // The staging object still holds its descriptor, which refers to the folder itself and not to
  // its path. That is how recoveryURL can report the new place.
  fs::rename(staging.url(), moved);
  EXPECT_EQ(staging.recoveryURL("Item", item), moved / "Item");
  EXPECT_FALSE(staging.matchesOriginalPath());
  staging.removeEmptyIfStillOwned();
  EXPECT_TRUE(fs::exists(moved / "Item"));

  // Something else under the item's name is not the item (the item stays, so its inode cannot
  // be given to the newcomer).
  fs::rename(moved / "Item", moved / "Kept");
  test::writeText(moved / "Item", "impostor");
  EXPECT_FALSE(staging.recoveryURL("Item", item));
  // The explicit length 3 keeps the zero byte inside the last name. Without it the string would
  // end at "a", which is an ordinary name.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(UninstallStaging::safeLeaf(name)) << name;
    EXPECT_FALSE(staging.recoveryURL(name, item));
  }
}

TEST_F(UninstallStagingTest, KeepsAFolderThatStillHoldsSomething) {
  test::writeText(parent / "Item", "item");
  const UninstallStaging staging(parentFD.get(), parent);
  stageItem(staging, "Item");
  // The folder holds the item, so this call must leave both in place.
  staging.removeEmptyIfStillOwned();
  EXPECT_TRUE(fs::exists(staging.url() / "Item"));
}

TEST_F(UninstallStagingTest, RefusesAParentOfAnotherUserOrAnotherFolder) {
  fs::create_directory(parent / "foreign");
  const UniqueFd foreign = UninstallFiles::openDirectory(parent / "foreign");
  // Changing the owner to another user needs root privileges on Linux. Without them the assertion
  // ends the test here.
  ASSERT_EQ(::chown((parent / "foreign").c_str(), 12345, 12345), 0);
  EXPECT_EQ(failureOf([&] { UninstallStaging(foreign.get(), parent / "foreign"); }), UninstallFailure::unsafe);

  fs::create_directory(parent / "other");
  // The descriptor and the path each name a valid folder, but not the same one. That disagreement
  // is reported as changed, not as unsafe.
  EXPECT_EQ(failureOf([&] { UninstallStaging(parentFD.get(), parent / "other"); }), UninstallFailure::changed);
  // No folder was made in either.
  EXPECT_TRUE(fs::is_empty(parent / "other"));
}

TEST_F(UninstallStagingTest, WitnessProvesTheMoveOfTheSameUnchangedObject) {
  test::writeText(parent / "Item", "item");
  const UninstallStaging staging(parentFD.get(), parent);
  stageItem(staging, "Item");
  FileStamp expected = UninstallFiles::stamp(staging.url() / "Item");
  // Only the change time differs: still the same object.
  expected.changed.seconds -= 10;
  UninstallTrashWitness witness(staging.fd(), "Item", expected);
  // The item has not left the staging folder yet, so there is no new place to report.
  EXPECT_FALSE(witness.recoveryURL());

  const fs::path trash = fs::canonical(home.root()) / "trash";
  fs::create_directory(trash);
  fs::rename(staging.url() / "Item", trash / "Item");
  EXPECT_EQ(witness.recoveryURL(), trash / "Item");
  // Verification needs the very path the item now has. The right folder with a wrong name is not
  // enough.
  EXPECT_EQ(failureOf([&] { witness.verify(trash / "Other"); }), UninstallFailure::changed);
  EXPECT_NO_THROW(witness.verify(trash / "Item"));

  // A copy left behind under the old name is not a move.
  test::writeText(staging.url() / "Item", "item");
  EXPECT_EQ(failureOf([&] { witness.verify(trash / "Item"); }), UninstallFailure::changed);
  // Closing twice must do no harm, and a closed witness can no longer tell where the item is.
  witness.close();
  witness.close();
  EXPECT_FALSE(witness.recoveryURL());
}

TEST_F(UninstallStagingTest, WitnessRefusesHardLinkedFilesBadNamesAndChangedObjects) {
  test::writeText(parent / "Item", "item");
  fs::create_directory(parent / "Folder");
  const FileStamp item = UninstallFiles::stamp(parent / "Item");
  const FileStamp folder = UninstallFiles::stamp(parent / "Folder");
  fs::create_hard_link(parent / "Item", parent / "Second");
  const FileStamp linked = UninstallFiles::stamp(parent / "Item");
  // The stamp is current here, so the refusal comes from the link count of 2 and not from a
  // mismatch.
  EXPECT_EQ(failureOf([&] { UninstallTrashWitness(parentFD.get(), "Item", linked); }), UninstallFailure::changed);
  // Folders carry links of their own.
  EXPECT_NO_THROW(UninstallTrashWitness(parentFD.get(), "Folder", folder));
  // The stamp taken before the second link no longer describes the file.
  EXPECT_EQ(failureOf([&] { UninstallTrashWitness(parentFD.get(), "Item", item); }), UninstallFailure::changed);
  // A bad name gives unsafe, where a stamp that does not fit gives changed, so callers can tell
  // the two apart.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)})
    EXPECT_EQ(failureOf([&] { UninstallTrashWitness(parentFD.get(), name, folder); }), UninstallFailure::unsafe);
}
