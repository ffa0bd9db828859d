#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "Core/Cleanup/CleanupService.h"
#include "Platform/StringTable.h"
#include "Platform/Trash/FreedesktopTrash.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// The step from the staging folder into the Trash, with the activity checks answering "idle":
// what is under test is what reaches the Trash and what the outcome says about it.
class CleanupTrashStep : public ::testing::Test {
 protected:
  test::TempHome home;
  fs::path root = fs::canonical(home.root());
  fs::path tmp = root / "tmp";
  fs::path data = root / "data";
  Dates::Date later = std::chrono::system_clock::now() + std::chrono::hours(24 * 31);

  CleanupService service(std::shared_ptr<Trash> trash = nullptr) const {
    // The production limits and this home's folders; the temporary folder is the test's own.
    CleanupService s = CleanupService::forThisMachine(std::make_shared<MoveLock>());
    s.temporary = tmp;
    s.sharedTemporary.reset();
    s.anchors = {root};
    s.openFiles = [](std::stop_token) { return std::optional<CleanupService::Identities>(CleanupService::Identities{}); };
    s.cacheApplicationIsRunning = [](const std::vector<std::string>&) { return false; };
    s.trash = trash ? std::move(trash) : std::make_shared<FreedesktopTrash>(data);
    return s;
  }

  // Analyses and cleans the one item `name` of the temporary folder.
  CleanupOutcome clean(const CleanupService& s, const std::string& name) const {
    const auto scan = s.scan(later);
    for (const auto& candidate : scan.candidates)
      if (candidate.url == tmp / name) {
        const auto result = s.clean(scan, {candidate.id}, later);
        if (result.outcomes.size() != 1) throw std::runtime_error("not one outcome");
        return result.outcomes[0];
      }
    throw std::runtime_error("no candidate " + name);
  }

  // Nothing in that folder of the Trash, which may not even have been made.
  static bool holdsNothing(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

  static std::string recoveryText() {
    return localized(
        "The item could not be returned to its original location. Your data is kept at the recovery location shown "
        "below.");
  }
};

}  // namespace

// The move keeps where each item went: the path the Trash answered, holding the item itself.
TEST_F(CleanupTrashStep, KeepsWhereEachMovedItemWentInTheTrash) {
  test::writeText(tmp / "build-a" / "out", "a");
  test::writeText(tmp / "build-b" / "out", "b");
  const auto fake = std::make_shared<test::FakeTrash>(root / "bin");
  const auto intoFake = clean(service(fake), "build-a");
  EXPECT_EQ(intoFake.status, CleanupOutcome::Status::moved) << intoFake.detail;
  EXPECT_EQ(intoFake.trashedURL, root / "bin" / "build-a");
  EXPECT_EQ(test::readText(root / "bin" / "build-a" / "out"), "a");
  ASSERT_EQ(fake->moved.size(), 1u);
  EXPECT_EQ(fake->moved[0].original, tmp / "build-a");
  EXPECT_EQ(fake->moved[0].expected, intoFake.candidate.snapshot.at("").identity);

  const auto intoTrash = clean(service(), "build-b");
  EXPECT_EQ(intoTrash.status, CleanupOutcome::Status::moved) << intoTrash.detail;
  EXPECT_EQ(intoTrash.trashedURL, data / "Trash/files/build-b");
  EXPECT_EQ(test::readText(data / "Trash/files/build-b/out"), "b");
}

// A same-user process swaps the staged item for a link just before the Trash step: nothing is
// reported moved, the link goes neither to the Trash nor to the item's place, and the outcome
// and the log name where the item now lies.
TEST_F(CleanupTrashStep, AnEntrySwappedInJustBeforeTheTrashIsNotReportedAsMoved) {
  ::setenv("VESK_LOG_STDERR", "1", 1);
  test::writeText(tmp / "old-build" / "output.bin", "the data");
  FreedesktopTrash real(data);
  const auto swapping = std::make_shared<test::FakeTrash>(
      [&](int staging, const std::string& name, const fs::path& original, const CleanupIdentity& expected) {
        if (::renameat(staging, name.c_str(), staging, (name + ".kept").c_str()) != 0 ||
            ::symlinkat((name + ".kept").c_str(), staging, name.c_str()) != 0)
          throw std::runtime_error("cannot swap");
        return real.moveToTrash(staging, name, original, expected);
      });
  testing::internal::CaptureStderr();
  const auto outcome = clean(service(swapping), "old-build");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Could not move <private> to the Trash (the entry is no longer the item that was checked; "
                     "nothing was moved); it could not be put back and lies at <private>\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("old-build"), std::string::npos) << log;
  EXPECT_EQ(outcome.status, CleanupOutcome::Status::failed);
  EXPECT_EQ(outcome.detail, recoveryText());
  EXPECT_FALSE(outcome.trashedURL);
  ASSERT_TRUE(outcome.recoveryURL);
  EXPECT_TRUE(outcome.recoveryURL->parent_path().filename().string().starts_with(".vesk-cleanup-"));
  EXPECT_EQ(outcome.recoveryURL->filename(), "old-build.kept");
  EXPECT_FALSE(fs::is_symlink(*outcome.recoveryURL));
  EXPECT_EQ(test::readText(*outcome.recoveryURL / "output.bin"), "the data");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "old-build")));
  EXPECT_TRUE(holdsNothing(data / "Trash/files"));
  EXPECT_TRUE(holdsNothing(data / "Trash/info"));
}

// The program-level form: a racer started beside the move swaps staged items for links the
// moment the Trash records them. Whatever the interleaving, an item reported moved is the item
// itself in the Trash, a failure names where the item lies, and anything else leaves it in place.
TEST_F(CleanupTrashStep, ARacerSwappingStagedItemsNeverHasALinkReportedAsMoved) {
  fs::create_directories(tmp);
  fs::create_directories(data / "Trash/files");
  fs::create_directories(data / "Trash/info");
  fs::permissions(data / "Trash", fs::perms::owner_all);
  const test::RunningProgram racer(test::fixtureProgram("trash_racer"), {tmp.string(), (data / "Trash/info").string()});
  ASSERT_EQ(racer.firstLine(), "ready");
  const auto s = service();
  int swapped = 0;
  for (int round = 0; round < 16; ++round) {
    const std::string name = "build-" + std::to_string(round);
    const std::string content = "round " + std::to_string(round);
    test::writeText(tmp / name / "out", content);
    const auto outcome = clean(s, name);
    SCOPED_TRACE(name + ": " + outcome.detail);
    if (outcome.status == CleanupOutcome::Status::moved) {
      ASSERT_TRUE(outcome.trashedURL);
      EXPECT_FALSE(fs::is_symlink(*outcome.trashedURL));
      EXPECT_EQ(test::readText(*outcome.trashedURL / "out"), content);
    } else if (outcome.recoveryURL) {
      ++swapped;
      EXPECT_FALSE(fs::is_symlink(*outcome.recoveryURL));
      EXPECT_EQ(test::readText(*outcome.recoveryURL / "out"), content);
    } else {
      EXPECT_FALSE(fs::is_symlink(tmp / name));
      EXPECT_EQ(test::readText(tmp / name / "out"), content);
    }
    for (const auto& entry : fs::directory_iterator(data / "Trash/files")) EXPECT_FALSE(entry.is_symlink()) << entry.path();
  }
  RecordProperty("roundsWithASwap", swapped);
}

// Every refusal of the Trash shows the one Trash text; the log says what really failed and that
// the item went back, with the user's paths left out.
TEST_F(CleanupTrashStep, AFailedTrashStepShowsItsTextAndLogsTheRealCause) {
  // Each test runs in a process of its own: this decides where this process's log goes.
  ::setenv("VESK_LOG_STDERR", "1", 1);
  const auto trashFolders = [this](fs::perms files) {
    fs::create_directories(data / "Trash/files");
    fs::create_directories(data / "Trash/info");
    fs::permissions(data / "Trash", fs::perms::owner_all);
    fs::permissions(data / "Trash/info", fs::perms::owner_all);
    fs::permissions(data / "Trash/files", files);
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string cause;
  } const cases[] = {
      {"files open to the group",
       [&] { trashFolders(fs::perms::owner_all | fs::perms::group_all); },
       "home trash folder Trash/files may be written by other users (mode 0770)"},
      {"Trash a file",
       [&] {
         fs::remove_all(data / "Trash");
         test::writeText(data / "Trash", "");
       },
       "home trash folder Trash is not a folder"},
  };
  for (const auto& c : cases) {
    c.prepare();
    const std::string name = std::string("item of ") + c.name;
    test::writeText(tmp / name / "out", "stays");
    testing::internal::CaptureStderr();
    const auto outcome = clean(service(), name);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.status, CleanupOutcome::Status::failed) << c.name;
    EXPECT_EQ(outcome.detail,
              localized("Could not move to Trash. The item has been kept; check permissions and try again."))
        << c.name;
    EXPECT_EQ(test::readText(tmp / name / "out"), "stays") << c.name;
    EXPECT_NE(log.find("Could not move <private> to the Trash (" + c.cause + "); it was put back\n"), std::string::npos)
        << c.name << ": " << log;
    EXPECT_EQ(log.find(name), std::string::npos) << log;
  }
}
