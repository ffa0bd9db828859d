#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Trash/FreedesktopTrash.h"
#include "Platform/Utf8.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

bool hasProgram(const char* name) { return test::runProgram("sh", {"-c", std::string("command -v ") + name}, "").status == 0; }

CleanupIdentity identityOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path.string());
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Moves `item` to the Trash of the data folder `data` as the item it is now.
fs::path trash(const fs::path& data, const fs::path& item) {
  const UniqueFd parent = CleanupFiles::openDirectory(item.parent_path(), item.parent_path());
  FreedesktopTrash bin(data);
  return bin.moveToTrash(parent.get(), item.filename().string(), item, identityOf(item));
}

// The refusal's text, or nothing when the item went.
std::optional<std::string> refusal(const std::function<void()>& move) {
  try {
    move();
  } catch (const Trash::Error& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// Nothing in that folder of the Trash, which may not even have been made.
bool holdsNothing(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

std::string infoOf(const fs::path& trashed) {
  return test::readText(trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo"));
}

}  // namespace

// A home Trash open for reading (0755, as trash-cli leaves it) is used; one that others may
// change, or that is not a real folder of this user, is refused with the actual reason.
TEST(FreedesktopTrashFolders, UsesAReadableHomeTrashAndNamesWhyItRefusesAnUnsafeOne) {
  const auto folders = [](const fs::path& data, fs::perms trash, fs::perms files, fs::perms info) {
    for (const auto& [folder, mode] : {std::pair{data / "Trash", trash}, {data / "Trash/files", files}, {data / "Trash/info", info}}) {
      fs::create_directories(folder);
      fs::permissions(folder, mode);
    }
  };
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
  const auto groupWritable = open | fs::perms::group_write;
  struct Case {
    const char* name;
    std::function<void(const fs::path& data)> prepare;
    std::optional<std::string> reason;  // nothing: the item goes
  } const cases[] = {
      {"0755 as trash-cli leaves it", [&](const fs::path& d) { folders(d, open, open, open); }, std::nullopt},
      {"files writable by the group",
       [&](const fs::path& d) { folders(d, open, groupWritable, open); },
       "home trash folder Trash/files may be written by other users (mode 0775)"},
      {"info writable by everyone",
       [&](const fs::path& d) { folders(d, fs::perms::owner_all, fs::perms::owner_all, fs::perms::all); },
       "home trash folder Trash/info may be written by other users (mode 0777)"},
      {"Trash writable by the group",
       [&](const fs::path& d) { folders(d, groupWritable, open, open); },
       "home trash folder Trash may be written by other users (mode 0775)"},
      {"Trash of another user",
       [&](const fs::path& d) {
         folders(d, open, open, open);
         ASSERT_EQ(::chown((d / "Trash").c_str(), 4242, 4242), 0);
       },
       "home trash folder Trash belongs to user 4242, not to this user"},
      {"files a link",
       [&](const fs::path& d) {
         folders(d, open, open, open);
         fs::remove(d / "Trash/files");
         fs::create_directory_symlink(d / "Trash/info", d / "Trash/files");
       },
       "home trash folder Trash/files is a link"},
      {"info a file",
       [&](const fs::path& d) {
         folders(d, open, open, open);
         fs::remove(d / "Trash/info");
         test::writeText(d / "Trash/info", "");
       },
       "home trash folder Trash/info is not a folder"},
  };
  for (const auto& c : cases) {
    test::TempHome home;
    const fs::path data = home.root() / "data";
    c.prepare(data);
    const fs::path item = home.root() / "work" / "notes";
    test::writeText(item / "page", "kept");
    EXPECT_EQ(FreedesktopTrash(data).isAvailable(), !c.reason) << c.name;
    fs::path trashed;
    const auto refused = refusal([&] { trashed = trash(data, item); });
    if (c.reason) {
      ASSERT_TRUE(refused) << c.name;
      EXPECT_NE(refused->find(*c.reason), std::string::npos) << c.name << ": " << *refused;
      EXPECT_EQ(test::readText(item / "page"), "kept") << c.name;
      continue;
    }
    ASSERT_FALSE(refused) << c.name << ": " << *refused;
    EXPECT_EQ(test::readText(trashed / "page"), "kept") << c.name;
    if (!hasProgram("trash-restore")) {
      std::cout << "trash-cli is not installed: restoring from a 0755 Trash is not checked\n";
      continue;
    }
    const auto restored = test::runProgram("trash-restore", {item.string()}, "0\n", item.parent_path().string());
    EXPECT_EQ(test::readText(item / "page"), "kept") << restored.out << restored.err;
  }
}

// A record that cannot be written (here: a file-size limit, which binds root too) fails at its
// step, and the refusal says which step and the system's error; the item stays.
TEST(FreedesktopTrashFolders, ARefusalNamesTheStepAndTheSystemError) {
  test::TempHome home;
  const fs::path data = home.root() / "data";
  const fs::path item = home.root() / "notes";
  test::writeText(item, "kept");
  fs::create_directories(data);
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto ignored = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit none = before;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  const auto refused = refusal([&] { trash(data, item); });
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, ignored);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("home trash: info/<private> cannot be written: File too large (EFBIG)"), std::string::npos)
      << *refused;
  EXPECT_EQ(test::readText(item), "kept");
  EXPECT_TRUE(holdsNothing(data / "Trash/info"));
}

// The name inside the Trash leaves room for ".trashinfo" within a file name's 255 bytes; a
// counter keeps two items of one name apart; Path= keeps the exact original.
TEST(FreedesktopTrashNames, ShortensANameWhoseRecordWouldNotFit) {
  const std::string a246(246, 'a'), b251(251, 'b');  // b251 + ".txt" is 255 bytes
  std::string accents;
  while (accents.size() + 2 <= 250) accents += "\xC3\xA9";  // "é", two bytes
  struct Case {
    std::string name;
    int attempt;
    std::string expected;
  } const cases[] = {
      {"report.txt", 1, "report.txt"},
      {"report.txt", 2, "report.2.txt"},
      {"archive.tar.gz", 3, "archive.3.tar.gz"},
      {".bashrc", 2, ".bashrc.2"},
      {std::string(245, 'x'), 1, std::string(245, 'x')},
      {std::string(245, 'x'), 2, std::string(243, 'x') + ".2"},
      {a246, 1, std::string(245, 'a')},
      {b251 + ".txt", 1, std::string(241, 'b') + ".txt"},
      {b251 + ".txt", 12, std::string(238, 'b') + ".12.txt"},
      // Not split inside a character: 241 bytes would end inside the 121st "é".
      {accents + ".txt", 1, accents.substr(0, 240) + ".txt"},
      // An extension too long to keep apart is cut with the rest.
      {"a." + std::string(250, 'c'), 1, "a." + std::string(243, 'c')},
  };
  for (const auto& c : cases) {
    const auto shortened = FreedesktopTrash::trashedName(c.name, c.attempt, 255);
    EXPECT_EQ(shortened, c.expected) << c.name.size() << " bytes, attempt " << c.attempt;
    EXPECT_LE(shortened.size() + std::string(".trashinfo").size(), 255u);
    EXPECT_TRUE(Utf8::isValid(shortened));
  }
}

// Names of 246 to 255 bytes reach the Trash under a shortened name, each its own, and trash-cli
// and gio restore them to their exact original names.
TEST(FreedesktopTrashNames, TrashesLongNamesThatOtherToolsRestoreUnderTheirOwnName) {
  test::TempHome home;
  const fs::path data = home.root() / "data";
  const fs::path folder = home.root() / "long";
  std::string accents;
  while (accents.size() + 2 <= 252) accents += "\xC3\xA9";
  const std::vector<std::string> names = {std::string(246, 'a'), std::string(251, 'b') + ".txt", accents + ".md",
                                          std::string(255, 'c')};
  std::vector<fs::path> trashed;
  for (const auto& name : names) {
    test::writeText(folder / name, "data of " + std::to_string(name.size()));
    ASSERT_EQ(name.size() >= 246 && name.size() <= 255, true) << name.size();
    trashed.push_back(trash(data, folder / name));
  }
  // The same name again gets a place of its own.
  test::writeText(folder / names[0], "second");
  trashed.push_back(trash(data, folder / names[0]));
  for (std::size_t i = 0; i < trashed.size(); ++i) {
    EXPECT_LE(trashed[i].filename().string().size() + 10, 255u) << i;
    const std::string& name = names[i % names.size()];
    EXPECT_NE(infoOf(trashed[i]).find("\nPath=" + FreedesktopTrash::encodePath((folder / name).string()) + "\n"),
              std::string::npos)
        << infoOf(trashed[i]);
  }
  EXPECT_NE(trashed[0], trashed[4]);
  EXPECT_EQ(test::readText(trashed[4]), "second");
  for (const auto& name : names) EXPECT_FALSE(fs::exists(folder / name));

  if (!hasProgram("trash-list") || !hasProgram("trash-restore")) GTEST_SKIP() << "trash-cli is not installed";
  const auto listed = test::runProgram("trash-list", {}, "");
  for (const auto& name : names) EXPECT_NE(listed.out.find((folder / name).string()), std::string::npos) << listed.out;
  for (const std::size_t i : {1u, 2u}) {
    const auto run = test::runProgram("trash-restore", {(folder / names[i]).string()}, "0\n", folder.string());
    EXPECT_EQ(test::readText(folder / names[i]), "data of " + std::to_string(names[i].size())) << run.out << run.err;
  }
  if (!hasProgram("gio") || !hasProgram("dbus-run-session")) GTEST_SKIP() << "gio is not installed";
  // gio reaches the Trash through the GVfs daemon, on a bus of its own that sees this data folder.
  const auto gio = test::runProgram(
      "dbus-run-session",
      {"--", "gio", "trash", "--restore", "trash:///" + FreedesktopTrash::encodePath(trashed[3].filename().string())}, "");
  EXPECT_EQ(test::readText(folder / names[3]), "data of 255") << gio.out << gio.err;
}

// What reaches the Trash is the item the caller proved: an entry swapped in for it beforehand
// is refused, and one swapped in while the move runs is put back.
TEST(FreedesktopTrashArrival, OnlyTheProvenItemArrives) {
  test::TempHome home;
  const fs::path data = home.root() / "data";
  const fs::path staging = home.root() / "parent" / ".vesk-cleanup-test";
  test::writeText(staging / "item" / "file", "real");
  const CleanupIdentity proven = identityOf(staging / "item");
  fs::rename(staging / "item", staging / "item.kept");
  fs::create_directory_symlink("item.kept", staging / "item");

  const UniqueFd folder = CleanupFiles::openDirectory(staging, home.root());
  FreedesktopTrash bin(data);
  const auto refused = refusal([&] { bin.moveToTrash(folder.get(), "item", staging / "item", proven); });
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("no longer the item that was checked"), std::string::npos) << *refused;
  EXPECT_TRUE(fs::is_symlink(staging / "item"));
  EXPECT_TRUE(holdsNothing(data / "Trash/files"));
  EXPECT_TRUE(holdsNothing(data / "Trash/info"));
}

TEST(FreedesktopTrashArrival, PutsBackWhatARacerSwapsInDuringTheMove) {
  test::TempHome home;
  const fs::path data = home.root() / "data";
  const fs::path parent = home.root() / "parent";
  fs::create_directories(data / "Trash/files");
  fs::create_directories(data / "Trash/info");
  fs::permissions(data / "Trash", fs::perms::owner_all);
  fs::create_directories(parent);
  const test::RunningProgram racer(test::fixtureProgram("trash_racer"), {parent.string(), (data / "Trash/info").string()});
  ASSERT_EQ(racer.firstLine(), "ready");
  FreedesktopTrash bin(data);
  // Rounds go on until the racer has won one (its entry reached the Trash and was put back):
  // how often it wins depends on how the two processes are scheduled.
  int putBack = 0, round = 0;
  const auto deadline = std::chrono::steady_clock::now() + test::kHangGuard;
  for (; round < 12 || (putBack == 0 && std::chrono::steady_clock::now() < deadline); ++round) {
    // The item is proven before its folder takes a name the racer sweeps: a sweep woken late by
    // an earlier round must not swap it before it is proven.
    const fs::path building = parent / ("building-" + std::to_string(round));
    const fs::path staging = parent / (".vesk-cleanup-" + std::to_string(round));
    test::writeText(building / "item" / "file", "real " + std::to_string(round));
    const CleanupIdentity proven = identityOf(building / "item");
    fs::rename(building, staging);
    const UniqueFd folder = CleanupFiles::openDirectory(staging, home.root());
    fs::path trashed;
    const auto refused = refusal([&] { trashed = bin.moveToTrash(folder.get(), "item", staging / "item", proven); });
    if (!refused) {
      EXPECT_EQ(identityOf(trashed), proven) << round;
      EXPECT_EQ(test::readText(trashed / "file"), "real " + std::to_string(round)) << round;
      continue;
    }
    // Refused: no link is left in the Trash, and the item is where the racer put it.
    for (const auto& entry : fs::directory_iterator(data / "Trash/files"))
      EXPECT_FALSE(fs::is_symlink(entry.symlink_status())) << round << ": " << entry.path() << " " << *refused;
    EXPECT_EQ(test::readText(staging / "item.kept" / "file"), "real " + std::to_string(round)) << *refused;
    if (refused->find("that entry went back where it came from") != std::string::npos) {
      ++putBack;
      EXPECT_TRUE(fs::is_symlink(staging / "item")) << round << ": the racer's link is not back in its place";
    }
  }
  EXPECT_GT(putBack, 0) << "the racer never swapped an item during the move in " << round << " rounds";
}
