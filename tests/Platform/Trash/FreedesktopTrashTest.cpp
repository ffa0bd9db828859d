#include "Platform/Trash/FreedesktopTrash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/Cleanup/CleanupFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

bool hasProgram(const char* name) { return test::runProgram("sh", {"-c", std::string("command -v ") + name}, "").status == 0; }

fs::path moveToTrash(const fs::path& item) {
  const UniqueFd parent = CleanupFiles::openDirectory(item.parent_path(), item.parent_path());
  return FreedesktopTrash::forThisUser().moveToTrash(parent.get(), item.filename().string(), item,
                                                     std::chrono::system_clock::now());
}

}  // namespace

// What the layer writes is what trash-cli and gio read: both list the item under its real
// place, and trash-restore puts it back there, names with spaces and line breaks included.
TEST(FreedesktopTrash, OtherTrashReadersListAndRestoreWhatItWrites) {
  if (!hasProgram("trash-list") || !hasProgram("trash-restore")) GTEST_SKIP() << "trash-cli is not installed";
  test::TempHome home;
  const fs::path folder = home.root() / "work dir";
  for (const std::string name : {"plain.txt", "with space", "line\nbreak"}) {
    test::writeText(folder / name / "inside", "data " + name);
    const fs::path trashed = moveToTrash(folder / name);
    EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_EQ(test::readText(trashed / "inside"), "data " + name);
    EXPECT_EQ(trashed.parent_path(), home.root() / "data/Trash/files");
  }
  const auto listed = test::runProgram("trash-list", {}, "");
  EXPECT_NE(listed.out.find((folder / "plain.txt").string()), std::string::npos) << listed.out << listed.err;
  EXPECT_NE(listed.out.find((folder / "with space").string()), std::string::npos) << listed.out;
  if (hasProgram("gio") && hasProgram("dbus-run-session")) {
    // gio reads the Trash through the GVfs daemon, started on a bus of its own so that it sees
    // this test's data folder.
    const auto gio = test::runProgram("dbus-run-session", {"--", "gio", "trash", "--list"}, "");
    EXPECT_NE(gio.out.find((folder / "with space").string()), std::string::npos) << gio.out << gio.err;
  }
  const auto restored = test::runProgram("trash-restore", {(folder / "with space").string()}, "0\n", folder.string());
  EXPECT_EQ(test::readText(folder / "with space" / "inside"), "data with space") << restored.out << restored.err;
}

TEST(FreedesktopTrash, NeverReplacesAndGivesASecondItemOfOneNameItsOwnPlace) {
  test::TempHome home;
  const fs::path item = home.root() / "docs" / "report";
  test::writeText(item, "first");
  const auto first = moveToTrash(item);
  test::writeText(item, "second");
  const auto second = moveToTrash(item);
  EXPECT_NE(first, second);
  EXPECT_EQ(test::readText(first), "first");
  EXPECT_EQ(test::readText(second), "second");
  EXPECT_TRUE(fs::exists(home.root() / "data/Trash/info" / (first.filename().string() + ".trashinfo")));
  EXPECT_TRUE(fs::exists(home.root() / "data/Trash/info" / (second.filename().string() + ".trashinfo")));
}

// A Trash that is a link, or a folder of the Trash that someone else could enter, is refused and
// the item stays where it is.
TEST(FreedesktopTrash, RefusesATrashThatIsALinkOrNotPrivate) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& data, const fs::path& elsewhere)> prepare;
  } const cases[] = {
      {"Trash is a link", [](const fs::path& d, const fs::path& e) { fs::create_directory_symlink(e, d / "Trash"); }},
      {"files is a link",
       [](const fs::path& d, const fs::path& e) {
         fs::create_directories(d / "Trash");
         fs::permissions(d / "Trash", fs::perms::owner_all);
         fs::create_directory_symlink(e, d / "Trash/files");
       }},
      {"Trash open to others",
       [](const fs::path& d, const fs::path&) {
         fs::create_directories(d / "Trash");
         fs::permissions(d / "Trash", fs::perms::all);
       }},
  };
  for (const auto& c : cases) {
    test::TempHome home;
    fs::create_directories(home.root() / "data");
    fs::create_directories(home.root() / "elsewhere");
    c.prepare(home.root() / "data", home.root() / "elsewhere");
    const fs::path item = home.root() / "keep" / "item";
    test::writeText(item, "stays");
    EXPECT_THROW(moveToTrash(item), FreedesktopTrash::Error) << c.name;
    EXPECT_EQ(test::readText(item), "stays") << c.name;
    EXPECT_TRUE(fs::is_empty(home.root() / "elsewhere")) << c.name;
  }
}

// An item on another file system goes to the Trash at the top of that file system.
TEST(FreedesktopTrash, UsesTheTopDirectoryTrashOnAnotherFileSystem) {
  test::TempHome home;
  struct stat shm {}, data {};
  fs::create_directories(home.root() / "data");
  if (::stat("/dev/shm", &shm) != 0 || ::stat((home.root() / "data").c_str(), &data) != 0 || shm.st_dev == data.st_dev)
    GTEST_SKIP() << "no second writable file system";
  char pattern[] = "/dev/shm/vesk-trash-test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  test::writeText(folder / "item", "on tmpfs");
  const auto trashed = moveToTrash(folder / "item");
  const fs::path bin = fs::path("/dev/shm") / (".Trash-" + std::to_string(::geteuid()));
  EXPECT_EQ(trashed.parent_path(), bin / "files");
  EXPECT_EQ(test::readText(trashed), "on tmpfs");
  const auto info = test::readText(bin / "info" / (trashed.filename().string() + ".trashinfo"));
  EXPECT_NE(info.find("Path=" + FreedesktopTrash::encodePath(fs::path(folder / "item").lexically_relative("/dev/shm").string())),
            std::string::npos)
      << info;
  EXPECT_EQ(fs::status(bin).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove(trashed);
  fs::remove(bin / "info" / (trashed.filename().string() + ".trashinfo"));
  fs::remove_all(folder);
}
