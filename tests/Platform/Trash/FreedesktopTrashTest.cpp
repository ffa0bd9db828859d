#include "Platform/Trash/FreedesktopTrash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ChildReport.h"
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

// The record is written, then the move fails (here: the Trash lies inside the item, which
// cannot be moved into itself): the record goes again and the item stays whole.
TEST(FreedesktopTrash, AMoveThatFailsAfterTheRecordRemovesTheRecordAndKeepsTheItem) {
  test::TempHome home;
  const fs::path item = home.root() / "project";
  test::writeText(item / "notes.txt", "kept");
  const fs::path data = item / "data";
  const UniqueFd parent = CleanupFiles::openDirectory(home.root(), home.root());
  EXPECT_ANY_THROW(FreedesktopTrash(data).moveToTrash(parent.get(), "project", item, std::chrono::system_clock::now()));
  EXPECT_EQ(test::readText(item / "notes.txt"), "kept");
  ASSERT_TRUE(fs::is_directory(data / "Trash/info")) << "no record was made";
  EXPECT_TRUE(fs::is_empty(data / "Trash/info"));
  EXPECT_TRUE(fs::is_empty(data / "Trash/files"));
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

namespace {

// Runs `check` in a child process with a mount namespace of its own, where a fresh tmpfs is
// mounted at `mountPoint`: a second file system that lives and dies with the child, so nothing
// outside the temporary home is touched. Returns the child's report: empty when every check
// held, "skip: …" when no such namespace could be had, else what went wrong.
std::string onAPrivateVolume(const fs::path& mountPoint, const std::function<std::string()>& check) {
  return test::reportFromAChild([&]() -> std::string {
    // Without privileges, a user namespace in which this user is root may make one.
    const auto map = [](const char* file, const std::string& line) {
      const UniqueFd fd(::open(file, O_WRONLY | O_CLOEXEC));
      return fd && ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    const bool isolated = ::unshare(CLONE_NEWNS) == 0 ||
                          (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && map("/proc/self/setgroups", "deny") &&
                           map("/proc/self/uid_map", "0 " + uid + " 1") && map("/proc/self/gid_map", "0 " + gid + " 1"));
    if (!isolated) return "skip: no mount namespace of our own";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vesk-test", mountPoint.c_str(), "tmpfs", 0, "mode=0755") != 0)
      return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    return check();
  });
}

}  // namespace

// An item on another file system goes to the Trash at the top of that file system.
TEST(FreedesktopTrash, UsesTheTopDirectoryTrashOnAnotherFileSystem) {
  test::TempHome home;
  const fs::path volume = home.root() / "volume";
  fs::create_directories(volume);
  fs::create_directories(home.root() / "data");
  const std::string report = onAPrivateVolume(volume, [&]() -> std::string {
    const fs::path item = volume / "work dir" / "item";
    test::writeText(item, "on tmpfs");
    const auto trashed = moveToTrash(item);
    const fs::path bin = volume / (".Trash-" + std::to_string(::geteuid()));
    if (trashed.parent_path() != bin / "files") return "trashed to " + trashed.string();
    if (test::readText(trashed) != "on tmpfs") return "the contents changed";
    const auto info = test::readText(bin / "info" / (trashed.filename().string() + ".trashinfo"));
    if (info.find("\nPath=work%20dir/item\n") == std::string::npos) return "recorded " + info;
    if ((fs::status(bin).permissions() & fs::perms::all) != fs::perms::owner_all) return "the Trash is not private";
    if (fs::exists(home.root() / "data/Trash/files/item")) return "moved to the home Trash";
    return {};
  });
  if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
  EXPECT_EQ(report, "");
}
