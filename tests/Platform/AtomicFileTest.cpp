/*
 * Runs atomic file writes, reads and version-checked replacement, and the JSON layer above them,
 * against real files in a temporary home. A test puts a known state on disk, acts once or more,
 * then checks what is there; the write tests also list the folder, since a forgotten temporary
 * file shows up nowhere else. The compare-and-replace test needs a fixed order: stamp the version,
 * let the other writer act, then try the replacement. Where a path is swapped under the code, the
 * folder is opened first, so the test can tell a held descriptor from a path looked up again.
 */
#include "Platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/JsonFile.h"
#include "Platform/UniqueFd.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

// Durable writes rename over the old file; the others exchange names with it and remove it.
TEST(AtomicFile, ReplacesWholeFileWithFinalModeAndLeavesNoTemporaries) {
  // The two modes put the new file in place in different ways, so both go through the same checks,
  // each in a fresh home.
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    test::TempHome home;
    auto file = home.root() / "state.json";
    AtomicFile::write(file, "first", 0600, durable);  // nothing to replace yet
    EXPECT_EQ(test::readText(file), "first");
    // Widening the mode first gives the 0600 check below its meaning: a write that kept the old
    // file's mode would leave 0644.
    chmod(file.c_str(), 0644);
    AtomicFile::write(file, "new contents", 0600, durable);
    EXPECT_EQ(test::readText(file), "new contents");
    struct stat info{};
    stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(home.root())) ++entries;
    EXPECT_EQ(entries, 2);  // home/ and state.json

    // A folder in the file's place stays, with what it holds, and the write fails.
    const auto folder = home.root() / "records";
    // A file and a folder can exchange names too, so the exception alone would not prove that the
    // folder is back in its place. The lookup of "inside" under the old name does.
    fs::create_directories(folder / "inside");
    EXPECT_THROW(AtomicFile::write(folder, "x", 0600, durable), std::system_error);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // Three entries are home/, state.json and records; a temporary left by the failed write would
    // be a fourth.
    entries = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(home.root())) ++entries;
    EXPECT_EQ(entries, 3);
  }
}

TEST(AtomicFile, AWriteThatCannotStartThrows) {
  test::TempHome home;
  // With its parent folder absent, the write must throw and must not create that folder on its
  // own.
  EXPECT_THROW(AtomicFile::write(home.root() / "missing-dir/file", "x"), std::system_error);
  EXPECT_FALSE(fs::exists(home.root() / "missing-dir"));
}

// The temporary file exists and the write into it fails (the file may not grow past 4 bytes):
// the target keeps its contents and mode, and the temporary file is gone.
TEST(AtomicFile, AWriteThatFailsHalfwayLeavesTheTargetUntouchedAndNoTemporary) {
  for (const bool durable : {true, false}) {
    test::TempHome home;
    // A folder of its own keeps home/ out of the listing at the end, which can then be compared
    // with exactly one name.
    const auto folder = home.root() / "state";
    const auto file = folder / "state.json";
    test::writeText(file, "old");
    ::chmod(file.c_str(), 0640);
    {
      // The text is 35 bytes long, so it cannot fit in 4. The limit object lives only in this
      // block, and the checks after it come once it is gone.
      const test::FileSizeLimit tiny(4);
      try {
        AtomicFile::write(file, "new contents, longer than the limit", 0600, durable);
        ADD_FAILURE() << "the write succeeded";
      } catch (const std::system_error& error) {
        // The code matters, not just the exception: EFBIG shows that the write hit the size limit,
        // where a failure to create the temporary would carry another error.
        EXPECT_EQ(error.code().value(), EFBIG) << error.what();
      }
    }
    EXPECT_EQ(test::readText(file), "old") << durable;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // 0640 is neither the 0600 asked for nor a leftover of it, so a mode changed by the failed
    // write would show.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << durable;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"state.json"}) << durable;
  }
}

// Written through a folder's descriptor, the file lands in the folder that was opened even when
// a link has taken the folder's place since, and a link at the target is replaced, not followed.
TEST(AtomicFile, WritesInsideTheFolderItsDescriptorHolds) {
  test::TempHome home;
  fs::create_directories(home.root() / "sync/Vesk");
  fs::create_directories(home.root() / "other");
  test::writeText(home.root() / "other/settings.json", "theirs");
  // The descriptor has to be taken before the swap below. The folder already exists here, and
  // makeSubfolder accepts that and opens it.
  auto folder = Folder::open(home.root() / "sync", RegularFile::Links::follow)->makeSubfolder("Vesk");
  ASSERT_TRUE(folder);
  // After these two steps the path sync/Vesk leads to other/, while the descriptor still refers to
  // the folder now called Vesk.moved. A write that looked the path up again would overwrite
  // "theirs".
  fs::rename(home.root() / "sync/Vesk", home.root() / "sync/Vesk.moved");
  fs::create_directory_symlink(home.root() / "other", home.root() / "sync/Vesk");

  AtomicFile::write(*folder, "settings.json", "ours", 0640);
  EXPECT_EQ(test::readText(home.root() / "sync/Vesk.moved/settings.json"), "ours");
  EXPECT_EQ(test::readText(home.root() / "other/settings.json"), "theirs");
  struct stat info{};
  ASSERT_EQ(stat((home.root() / "sync/Vesk.moved/settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // Now the link sits at the target name itself. Following it would change other/settings.json, so
  // that file is read again after the write.
  fs::create_symlink(home.root() / "other/settings.json", home.root() / "sync/Vesk.moved/linked.json");
  AtomicFile::write(*folder, "linked.json", "replaced");
  EXPECT_FALSE(fs::is_symlink(home.root() / "sync/Vesk.moved/linked.json"));
  EXPECT_EQ(test::readText(home.root() / "other/settings.json"), "theirs");
  // Just settings.json and linked.json; a third entry would be a temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.root() / "sync/Vesk.moved"), fs::directory_iterator()), 2);

  // makeSubfolder refuses what is not a real folder, and makes nothing through a link.
  const auto sync = Folder::open(home.root() / "sync");
  // sync/Vesk is now a link to a real folder and is refused all the same: the entry itself is
  // judged, not what it leads to.
  EXPECT_EQ(sync->makeSubfolder("Vesk").failure().kind, ReadFailure::Kind::notRegularFile);
  fs::create_directory_symlink(home.root() / "nowhere", home.root() / "sync/dangling");
  EXPECT_FALSE(sync->makeSubfolder("dangling"));
  EXPECT_FALSE(fs::exists(home.root() / "nowhere"));
  // By default Folder::open refuses a link as the folder; the same path opens once following is
  // asked for.
  EXPECT_FALSE(Folder::open(home.root() / "sync/Vesk"));
  EXPECT_TRUE(Folder::open(home.root() / "sync/Vesk", RegularFile::Links::follow));
}

TEST(AtomicFile, ReadRejectsMissingOversizedAndNonRegularFiles) {
  test::TempHome home;
  auto file = home.root() / "f";
  test::writeText(file, std::string(100, 'a'));
  EXPECT_EQ(AtomicFile::read(file)->size(), 100u);
  // One byte below the file's size gives no result at all, rather than the first 99 bytes.
  EXPECT_FALSE(AtomicFile::read(file, 99));
  EXPECT_FALSE(AtomicFile::read(home.root() / "nope"));
  EXPECT_FALSE(AtomicFile::read(home.root()));
}

TEST(JsonFile, RoundTripsAndRejectsDamagedFiles) {
  test::TempHome home;
  auto file = home.root() / "a.json";
  JsonFile::write(file, {{"b", 1}, {"a", "x"}});
  EXPECT_EQ((*JsonFile::read(file))["b"], 1);
  // The text breaks off after a key. The reader has to answer with an empty result; an exception
  // would fail the test.
  test::writeText(file, "{\"cut off\": ");
  EXPECT_FALSE(JsonFile::read(file));
}

TEST(JsonFile, InvalidUtf8IsReplacedNotFatal) {
  test::TempHome home;
  auto file = home.root() / "u.json";
  // The byte 0xFF never occurs in valid UTF-8.
  JsonFile::write(file, {{"name", std::string("bad\xff")}});
  // The one bad byte comes back as the three bytes of U+FFFD, the replacement character, so the
  // name grows from 4 bytes to 6.
  EXPECT_EQ((*JsonFile::read(file))["name"], "bad\xEF\xBF\xBD");
}

// A compare-and-replace puts the new bytes in place only over the version it was told to
// expect (none: no file yet), returns the version it made, and otherwise leaves the file and
// no temporary behind.
TEST(AtomicFile, ReplacesOnlyTheExpectedVersion) {
  struct Case {
    const char* name;
    bool fileBefore;
    bool expectTheFileBefore;             // else expect no file
    std::function<void(const fs::path&)> meanwhile;  // another writer, after the version was read
    // The answer given by the replacement's own callback; false must stop the replacement even
    // when the version matches.
    bool stillInPlace;
    bool replaces;
  };
  const auto replaceOther = [](const fs::path& file) { AtomicFile::write(file, "other"); };
  // In the "touched" case the bytes stay the same and only the mode is set, yet the replacement is
  // refused: a stamp covers more than the contents.
  const std::vector<Case> cases = {
      {"a first file", false, false, nullptr, true, true},
      {"over the version read", true, true, nullptr, true, true},
      {"a first file where one is", true, false, nullptr, true, false},
      {"a first file made meanwhile", false, false, replaceOther, true, false},
      {"over a version replaced meanwhile", true, true, replaceOther, true, false},
      {"over a version touched meanwhile", true, true, [](const fs::path& file) { ::chmod(file.c_str(), 0640); }, true,
       false},
      {"over the version read, the folder moved", true, true, nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    const auto file = home.root() / "history.json";
    if (c.fileBefore) AtomicFile::write(file, "before");
    const UniqueFd folder(::open(home.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    AtomicFile::Replacement replacement;
    // Taken before the other writer runs, so it describes the version that writer then changes.
    // Left unset, it means that no file may be there.
    if (c.expectTheFileBefore) replacement.expected = CleanupFiles::stamp(folder.get(), "history.json");
    replacement.stillInPlace = [&] { return c.stillInPlace; };
    if (c.meanwhile) c.meanwhile(file);
    // Read after the other writer has run: a refused replacement must keep that writer's "other",
    // not the earlier "before".
    const std::string before = fs::exists(file) ? test::readText(file) : "";

    if (c.replaces) {
      const FileStamp made = AtomicFile::replaceIfStill(folder.get(), "history.json", "new", replacement);
      EXPECT_EQ(test::readText(file), "new");
      // The returned stamp equals one taken afresh, so a caller can pass it as the expected
      // version of its next replacement.
      EXPECT_EQ(made, CleanupFiles::stamp(folder.get(), "history.json"));
    } else {
      EXPECT_THROW(AtomicFile::replaceIfStill(folder.get(), "history.json", "new", replacement),
                   AtomicFile::VersionChanged);
      EXPECT_EQ(fs::exists(file) ? test::readText(file) : "", before);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.root())) names.push_back(entry.path().filename());
    std::erase(names, "home");
    EXPECT_EQ(names, std::vector<std::string>(fs::exists(file) ? 1 : 0, "history.json")) << "no temporary is left";
  }
}

TEST(AtomicFile, KnowsItsTemporariesByName) {
  // A temporary is a dot, the target's name, a dot and exactly six letters or digits: five, seven
  // or a hyphen do not match. "..history.json.Ab12Cd" would belong to a target called
  // ".history.json", so it is refused for "history.json".
  const struct {
    const char* entry;
    bool temporary;
  } cases[] = {
      {".history.json.Ab12Cd", true},  {".history.json.zzzzzz", true},  {"history.json", false},
      {".history.json.Ab12C", false},  {".history.json.Ab12Cde", false}, {".history.json.Ab-2Cd", false},
      {".other.json.Ab12Cd", false},   {"..history.json.Ab12Cd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AtomicFile::isTemporaryOf("history.json", c.entry), c.temporary) << c.entry;
}
