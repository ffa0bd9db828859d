#include "Platform/Cleanup/CleanupStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Clock.h"
#include "Platform/UniqueFd.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

class CleanupStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(parentURL);
    parent = UniqueFd(::open(parentURL.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent);
  }
  void reset() {
    fs::remove_all(parentURL);
    fs::remove_all(home.root() / "renamed");
    fs::create_directories(parentURL);
    parent = UniqueFd(::open(parentURL.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  // Time stands still: only the entry count limits a walk here.
  static CleanupBudget budget(long long entries = 1000) {
    return {entries, Clock::Instant(1), [] { return Clock::Instant(0); }, {}};
  }

  // Every staging folder left in the home's root, at any depth.
  std::vector<fs::path> stagingFolders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home.root()))
      if (entry.path().filename().string().starts_with(CleanupStaging::kPrefix)) found.push_back(entry.path());
    return found;
  }

  test::TempHome home;
  const fs::path parentURL = home.root() / "parent";
  UniqueFd parent;
  const CleanupStaging::Opener opener = [](const fs::path& folder) { return CleanupFiles::openDirectory(folder, "/"); };
  const CleanupStaging::Walk anyKind{[](const FileStamp&) { return true; }, false};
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
    fs::path folder;
    {
      CleanupStaging staging(parent.get(), parentURL, opener);
      folder = staging.originalURL();
      EXPECT_EQ(folder.parent_path(), parentURL);
      EXPECT_TRUE(staging.name().starts_with(CleanupStaging::kPrefix));
      EXPECT_EQ(folder.filename(), staging.name());
      struct stat made {};
      ASSERT_EQ(::lstat(folder.c_str(), &made), 0);
      EXPECT_TRUE(S_ISDIR(made.st_mode));
      EXPECT_EQ(made.st_mode & 0777, 0700u);
      EXPECT_EQ(staging.identity(), (CleanupIdentity{made.st_dev, made.st_ino}));
      EXPECT_TRUE(staging.matchesOriginalPath());
      c.meanwhile(staging, folder);
      EXPECT_EQ(staging.matchesOriginalPath(), c.matches);
    }
    EXPECT_EQ(fs::is_directory(fs::symlink_status(folder)), c.folderLeft);
    reset();
  }
}

// No folder to make it in, or one this user may not write to (root writes anywhere).
TEST_F(CleanupStagingTest, AParentItCannotWriteToIsUnreadable) {
  fs::permissions(parentURL, fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<int> parents = {-1};
  if (::geteuid() != 0) parents.push_back(parent.get());
  for (const int folder : parents) {
    try {
      CleanupStaging staging(folder, parentURL, opener);
      ADD_FAILURE() << "made in " << folder;
    } catch (const CleanupError& error) {
      EXPECT_EQ(error.failure(), CleanupFailure::unreadable) << folder;
    }
  }
  fs::permissions(parentURL, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(parentURL));
}

// The move's steps on the files: what each leaves where, when the item or the folder is
// tampered with between them.
TEST_F(CleanupStagingTest, StagesConfirmsAndRestoresOnlyTheProvenItem) {
  using Place = std::function<fs::path(const fs::path& folder)>;
  struct Case {
    const char* what;
    // Between staging and the last proof; the staged item is at `item`.
    std::function<void(const fs::path& item)> meanwhile;
    bool confirmed;
    bool returned;  // restore() put it back at its place
    Place keptAt;   // else: where the item is reported to lie, from the staging folder as made; none for nowhere
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, true, true, nullptr},
      {"its contents changed", [](const fs::path& item) { test::writeText(item / "new", "x"); }, false, true, nullptr},
      {"renamed inside the staging folder",
       [](const fs::path& item) { fs::rename(item, item.parent_path() / "elsewhere"); }, false, false,
       [](const fs::path& folder) { return folder / "elsewhere"; }},
      {"swapped for another folder",
       [](const fs::path& item) {
         fs::rename(item, item.parent_path() / "original");
         fs::create_directory(item);
       },
       false, false, [](const fs::path& folder) { return folder / "original"; }},
      {"gone", [](const fs::path& item) { fs::remove_all(item); }, false, false, nullptr},
      // The staging folder moves with its parent: the item goes back into the parent, which is
      // no longer at the item's place.
      {"its parent renamed",
       [](const fs::path& item) {
         const fs::path itsFolder = item.parent_path().parent_path();
         fs::rename(itsFolder, itsFolder.parent_path() / "renamed");
       },
       false, false, [](const fs::path& folder) { return folder.parent_path().parent_path() / "renamed" / "item"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(parentURL / "item");
    test::writeText(parentURL / "item" / "file", "data");
    CleanupBudget walk = budget();
    const auto before = CleanupStaging::inspect(parent.get(), "item", anyKind, walk);
    std::optional<CleanupStaging> staging(std::in_place, parent.get(), parentURL, opener);
    const fs::path folder = staging->originalURL();
    const auto staged = staging->stage("item", anyKind, walk);
    EXPECT_FALSE(fs::exists(parentURL / "item"));
    EXPECT_EQ(staged.stamps.at("").identity, before.stamps.at("").identity);
    EXPECT_EQ(staged.stamps.size(), before.stamps.size());

    c.meanwhile(folder / "item");
    bool confirmed = true;
    try {
      staging->confirm("item", staged.stamps.at(""));
    } catch (const CleanupError&) {
      confirmed = false;
    }
    EXPECT_EQ(confirmed, c.confirmed);

    CleanupBudget search = budget();
    const auto restoration = staging->restore("item", before.stamps.at(""), search);
    staging.reset();
    EXPECT_EQ(restoration.returned, c.returned);
    if (c.returned) {
      EXPECT_EQ(test::readText(parentURL / "item" / "file"), "data");
      EXPECT_FALSE(restoration.keptAt);
    } else if (c.keptAt) {
      ASSERT_TRUE(restoration.keptAt);
      EXPECT_EQ(*restoration.keptAt, c.keptAt(folder));
      EXPECT_EQ(test::readText(*restoration.keptAt / "file"), "data");
      // Whatever was swapped in stays out of the user's folder.
      EXPECT_FALSE(fs::exists(fs::symlink_status(parentURL / "item")));
    } else {
      EXPECT_FALSE(restoration.keptAt);
    }
    // A staging folder stays only while it holds the item.
    const auto kept = restoration.keptAt ? restoration.keptAt->parent_path() : fs::path();
    EXPECT_EQ(stagingFolders(), kept.filename().string().starts_with(CleanupStaging::kPrefix)
                                    ? std::vector<fs::path>{kept}
                                    : std::vector<fs::path>{});
    reset();
  }
}

// A rename that cannot be exclusive, or a staging folder no longer where it was made, moves
// nothing: the item never leaves its place and there is nothing to put back.
TEST_F(CleanupStagingTest, StagesNothingWhenTheRenameCannotBeProven) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> before;
    CleanupFailure failure;
  };
  const Case cases[] = {
      {"the name taken inside", [](const fs::path& folder) { fs::create_directory(folder / "item"); },
       CleanupFailure::changed},
      {"the folder moved away",
       [](const fs::path& folder) { fs::rename(folder, folder.parent_path() / "moved-away"); }, CleanupFailure::changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(parentURL / "item");
    CleanupStaging staging(parent.get(), parentURL, opener);
    c.before(staging.originalURL());
    CleanupBudget walk = budget();
    try {
      staging.stage("item", anyKind, walk);
      ADD_FAILURE() << "staged";
    } catch (const CleanupError& error) {
      EXPECT_EQ(error.failure(), c.failure);
    }
    EXPECT_TRUE(fs::is_directory(parentURL / "item"));
    CleanupBudget search = budget();
    EXPECT_TRUE(staging.restore("item", CleanupFiles::stamp(parent.get(), "item"), search).returned);
    reset();
  }
}

// A kind the caller refuses is not walked, in place or staged; the staged one goes back.
TEST_F(CleanupStagingTest, RefusesAKindTheCallerDoesNotAccept) {
  test::writeText(parentURL / "item", "a file");
  const CleanupStaging::Walk foldersOnly{[](const FileStamp& stamp) { return stamp.isDirectory(); }, false};
  CleanupBudget walk = budget();
  EXPECT_THROW(CleanupStaging::inspect(parent.get(), "item", foldersOnly, walk), CleanupError);
  const FileStamp item = CleanupFiles::stamp(parent.get(), "item");
  {
    CleanupStaging staging(parent.get(), parentURL, opener);
    try {
      staging.stage("item", foldersOnly, walk);
      ADD_FAILURE() << "staged";
    } catch (const CleanupError& error) {
      EXPECT_EQ(error.failure(), CleanupFailure::unsafe);
    }
    CleanupBudget search = budget();
    EXPECT_TRUE(staging.restore("item", item, search).returned);
  }
  EXPECT_EQ(test::readText(parentURL / "item"), "a file");
  EXPECT_EQ(std::distance(fs::directory_iterator(parentURL), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vesk
