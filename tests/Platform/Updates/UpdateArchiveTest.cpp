/*
 * Checks that unpacking an update archive yields the right files, links and modes, and that a bad
 * archive is refused without touching anything beside the destination. Each test writes an archive
 * into a sandbox, either entry by entry or with the system's tar, unpacks it and looks at the
 * disk. Size limits are tested with sparse files, whose declared size is far larger than their
 * data. Refusals of the content arrive as UpdateArchive::Refused, while a path that is no regular
 * file gives a system error.
 */
#include <gtest/gtest.h>

#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Updates/UpdateArchive.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdateArchives.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using Entry = test::ArchiveEntry;
using test::writeArchive;

// Every path below `root`, for proving nothing was written outside the destination.
std::vector<std::string> listing(const fs::path& root) {
  // The paths are sorted because directory iteration has no fixed order. An empty folder gives an
  // empty list, which is what the tests compare with.
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    paths.push_back(fs::relative(it->path(), root).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

class UpdateArchiveTest : public ::testing::Test {
 protected:
  // The sandbox holds the archive and the destination; "outside" is a sibling of the
  // destination that hostile entries aim at.
  void SetUp() override {
    fs::create_directories(destination);
    fs::create_directories(outside);
  }

  // Writes the entries to the archive path, replacing what the test put there before, and unpacks
  // them into the destination. Omitted limits mean the defaults.
  void unpack(const std::vector<Entry>& entries, const UpdateArchive::Limits& limits = {}) {
    writeArchive(archive, entries);
    UpdateArchive::unpack(archive, destination, limits);
  }

  test::TempHome home;
  // Members are initialised in the order of their declaration, so home must come first, then
  // sandbox, then the paths built from it.
  const fs::path sandbox = home.root() / "sandbox";
  const fs::path archive = sandbox / "Vesk.tar.gz";
  const fs::path destination = sandbox / "Vesk";
  const fs::path outside = sandbox / "outside";
};

TEST_F(UpdateArchiveTest, UnpacksFoldersFilesAndLinksThatStayInside) {
  // No entry announces share or share/vesk, so unpacking has to create these parents itself. The
  // link share/up climbs one level and ends at bin/vesk, still inside the destination. A link to a
  // missing name is accepted too, as long as it points inside.
  unpack({{"./", AE_IFDIR},
          {"./bin/", AE_IFDIR, "", "", "", 0755},
          {"./bin/vesk", AE_IFREG, "#!/bin/sh\n", "", "", 04755},
          {"share/vesk/notes.txt", AE_IFREG, "notes", "", "", 0666},
          {"share/vesk/current", AE_IFLNK, "", "notes.txt"},
          {"share/up", AE_IFLNK, "", "../bin/vesk"},
          {"share/dangling", AE_IFLNK, "", "missing"}});
  EXPECT_EQ(test::readText(destination / "bin/vesk"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(destination / "bin/vesk").permissions(), fs::perms(0755));  // no set-id bit
  EXPECT_EQ(fs::status(destination / "share/vesk/notes.txt").permissions(), fs::perms(0644));  // not world-writable
  EXPECT_EQ(fs::read_symlink(destination / "share/vesk/current"), "notes.txt");
  EXPECT_EQ(fs::read_symlink(destination / "share/up"), "../bin/vesk");
  // symlink_status looks at the link itself. Plain status would follow it and report that nothing
  // is there.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(destination / "share/dangling")));
  EXPECT_EQ(listing(outside), std::vector<std::string>{});
}

TEST_F(UpdateArchiveTest, UnpacksWhatTheReleaseBuildsTarMakes) {
  if (!fs::exists("/usr/bin/tar") && !fs::exists("/bin/tar")) GTEST_SKIP() << "tar is not installed";
  const auto install = sandbox / "stage/lib/vesk";
  test::writeInstall(install, "2.0");
  fs::create_symlink("../bin/vesk", install / "share/vesk/program");
  // The same command as `make update-archive`.
  const std::string command = "tar -C '" + install.string() +
                              "' --owner=0 --group=0 --numeric-owner -czf '" + archive.string() + "' .";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Archiving "." makes tar write names that begin with "./", so this also covers that form with
  // tar's own output.
  UpdateArchive::unpack(archive, destination, {});
  EXPECT_EQ(test::readText(destination / "share/vesk/version"), "2.0");
  EXPECT_EQ(fs::read_symlink(destination / "share/vesk/program"), "../bin/vesk");
  EXPECT_EQ(fs::status(destination / "bin/vesk-hook").permissions(), fs::perms(0755));
}

bool hasTar() { return fs::exists("/usr/bin/tar") || fs::exists("/bin/tar"); }

// A file of `size` bytes that is all hole but for `data` at each offset.
void writeSparse(const fs::path& file, std::uintmax_t size, const std::vector<std::pair<long, std::string>>& data) {
  fs::create_directories(file.parent_path());
  { std::ofstream created(file, std::ios::binary); }
  // Growing the empty file adds no data, so on file systems with sparse support the new range is a
  // hole that reads as zeros.
  fs::resize_file(file, size);
  // Opening for both reading and writing keeps the length just set. Output mode alone would cut
  // the file back to zero bytes.
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [offset, bytes] : data) {
    out.seekp(offset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// Sparse entries, as GNU tar writes them with --sparse in each of its formats and as libarchive
// writes them, unpack at exactly their declared size with their holes as zeros; an entry that
// is all hole is no empty file.
TEST_F(UpdateArchiveTest, SparseEntriesEndAtTheirDeclaredSize) {
  // This is 4 × 1048576 = 4194304 bytes. The middle text starts at offset 1048576 and the tail at
  // 4194300, so the last data byte is also the last byte of the file.
  constexpr std::uintmax_t kSize = 4u << 20;
  const std::string head = "head", middle = "middle", tail = "tail";
  std::string expected(kSize, '\0');
  expected.replace(0, head.size(), head);
  expected.replace(1u << 20, middle.size(), middle);
  expected.replace(kSize - tail.size(), tail.size(), tail);
  auto checkUnpacked = [&](const std::string& source) {
    SCOPED_TRACE(source);
    // The size is asserted first, since a lost final hole shows up there. A failed ASSERT leaves
    // only this lambda, and the loop goes on to the next format.
    ASSERT_EQ(fs::file_size(destination / "zeros"), kSize);
    EXPECT_EQ(test::readText(destination / "zeros"), std::string(kSize, '\0'));
    ASSERT_EQ(fs::file_size(destination / "mixed"), kSize);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 4 MiB each.
    EXPECT_TRUE(test::readText(destination / "mixed") == expected);
    EXPECT_EQ(fs::file_size(destination / "gap"), kSize);
  };

  if (hasTar()) {
    const auto tree = sandbox / "tree";
    writeSparse(tree / "zeros", kSize, {});
    writeSparse(tree / "mixed", kSize, {{0, head}, {1 << 20, middle}, {kSize - tail.size(), tail}});
    writeSparse(tree / "gap", kSize, {{0, head}});
    for (const char* format : {"--format=gnu", "--format=posix --sparse-version=0.1",
                               "--format=posix --sparse-version=1.0"}) {
      // Each format needs an empty destination, because an entry whose name is already taken is
      // refused.
      fs::remove_all(destination);
      fs::create_directories(destination);
      const std::string command = "tar -C '" + tree.string() + "' --sparse " + format + " -czf '" + archive.string() +
                                  "' zeros mixed gap";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      UpdateArchive::unpack(archive, destination, {});
      checkUnpacked(format);
    }
  }

  fs::remove_all(destination);
  fs::create_directories(destination);
  const auto size = static_cast<long long>(kSize);
  std::string logical = expected;  // the libarchive writer skips the holes' bytes itself
  // The last list in each entry holds pairs of offset and length for the data, and everything
  // between them is a hole. The pair with offset size and length 0 marks the end, so "zeros" has
  // no data at all and "gap" has 4 bytes followed by a hole up to 4194304.
  unpack({{"zeros", AE_IFREG, "", "", "", 0644, size, {{size, 0}}},
          {"mixed", AE_IFREG, logical, "", "", 0644, size,
           {{0, 4}, {1 << 20, 6}, {size - 4, 4}}},
          {"gap", AE_IFREG, head, "", "", 0644, size, {{0, 4}, {size, 0}}}});
  checkUnpacked("libarchive");
}

// The cap counts what an entry declares, holes included: two 700 MiB files that are all hole
// take 1.4 GiB once unpacked. The refusal is the cap's, at the entry that passes it.
TEST_F(UpdateArchiveTest, SparseEntriesCountTheirWholeSizeTowardTheCap) {
  // Returns the text of the refusal, or "unpacked" if there was none, so a test can check which
  // entry was refused and why. Other exceptions pass through and fail the test.
  const auto refusal = [&](const UpdateArchive::Limits& limits) -> std::string {
    try {
      UpdateArchive::unpack(archive, destination, limits);
    } catch (const UpdateArchive::Refused& refused) {
      return refused.what();
    }
    return "unpacked";
  };
  if (hasTar()) {
    const auto tree = sandbox / "tree";
    // One file declares 734003200 bytes and both together 1468006400. The expected message names
    // the second, so the default cap must admit the first and stop at the sum.
    writeSparse(tree / "first", std::uintmax_t{700} << 20, {});
    writeSparse(tree / "second", std::uintmax_t{700} << 20, {});
    const std::string command = "tar -C '" + tree.string() + "' --sparse -czf '" + archive.string() + "' first second";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(refusal({}), "second: too large");
    fs::remove_all(destination);
    fs::create_directories(destination);
  }
  UpdateArchive::Limits small;
  // The same rule with small numbers, without needing tar: "a" brings the total to 3000, which
  // fits, and "b" would bring it to 6000, past 5000.
  small.maxBytes = 5000;
  writeArchive(archive, {{"a", AE_IFREG, "", "", "", 0644, 3000, {{3000, 0}}},
                         {"b", AE_IFREG, "", "", "", 0644, 3000, {{3000, 0}}}});
  EXPECT_EQ(refusal(small), "b: too large");
}

TEST_F(UpdateArchiveTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
  // One such file fits under the cap of 5000 bytes set below, but two make 8192. The case with the
  // size header instead declares 6000 bytes in a single entry and carries no data.
  const std::string big(4096, 'x');
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    UpdateArchive::Limits limits;
  };
  UpdateArchive::Limits small;
  small.maxBytes = 5000;
  UpdateArchive::Limits few;
  // The case that uses this has three entries, one more than allowed.
  few.maxEntries = 2;
  UpdateArchive::Limits shallow;
  // The path a/b/c has three parts, one more than allowed.
  shallow.maxDepth = 2;
  const std::string outsideFile = (outside / "planted").string();
  // The chain of links shows why reading a link's text is not enough. Taken as text, a/self/../..
  // ends at the destination, because self and a cancel out. On disk a/self is a itself, so the
  // first ".." reaches the destination and the second leaves it. The entry named share/in/planted
  // must be refused although its link stays inside, since files are not written through links.
  const Case cases[] = {
      {"absolute path", {{outsideFile, AE_IFREG, "x"}}, {}},
      {"dot-dot", {{"bin/../../outside/planted", AE_IFREG, "x"}}, {}},
      {"dot-dot at the start", {{"../outside/planted", AE_IFREG, "x"}}, {}},
      {"absolute link", {{"bin", AE_IFLNK, "", outside.string()}}, {}},
      {"link out by dot-dot", {{"escape", AE_IFLNK, "", "../outside"}}, {}},
      {"file written through a link",
       {{"share", AE_IFDIR}, {"share/in", AE_IFLNK, "", "."}, {"share/in/planted", AE_IFREG, "x"}}, {}},
      {"chain of links that leaves",
       {{"a", AE_IFDIR}, {"a/self", AE_IFLNK, "", "."}, {"a/up", AE_IFLNK, "", "self/../.."}}, {}},
      {"hard link", {{"bin/vesk", AE_IFREG, "x"}, {"bin/copy", AE_IFREG, "", "", "bin/vesk"}}, {}},
      {"character device", {{"null", AE_IFCHR}}, {}},
      {"FIFO", {{"pipe", AE_IFIFO}}, {}},
      {"duplicate file", {{"bin/vesk", AE_IFREG, "one"}, {"bin/vesk", AE_IFREG, "two"}}, {}},
      {"file over a folder", {{"bin", AE_IFDIR}, {"bin", AE_IFREG, "x"}}, {}},
      {"past the size cap", {{"a", AE_IFREG, big}, {"b", AE_IFREG, big}}, small},
      {"size header past the cap", {{"a", AE_IFREG, "", "", "", 0644, 6000}}, small},
      {"too many entries", {{"a", AE_IFREG}, {"b", AE_IFREG}, {"c", AE_IFREG}}, few},
      {"nested too deeply", {{"a/b/c", AE_IFREG, "x"}}, shallow},
  };
  for (const auto& c : cases) {
    // An empty destination for each case makes sure that the refusal comes from its own entries
    // and not from a name left by the case before.
    fs::remove_all(destination);
    fs::create_directories(destination);
    // The archive is written outside the EXPECT_THROW, so only an exception from unpacking can
    // satisfy it.
    writeArchive(archive, c.entries);
    EXPECT_THROW(UpdateArchive::unpack(archive, destination, c.limits), UpdateArchive::Refused) << c.name;
    EXPECT_EQ(listing(outside), std::vector<std::string>{}) << c.name;
    // The sandbox is one level above the destination, so a file that climbed a single step would
    // land here and not in the outside folder.
    EXPECT_FALSE(fs::exists(sandbox / "planted")) << c.name;
  }
}

TEST_F(UpdateArchiveTest, WhatIsNotAnArchiveIsRefused) {
  test::writeText(archive, std::string(1000, 'z'));
  EXPECT_THROW(UpdateArchive::unpack(archive, destination, {}), UpdateArchive::Refused);
  // Cut short: the second half of a file is missing.
  writeArchive(archive, {{"bin/vesk", AE_IFREG, std::string(200000, 'v')}});
  // The cut halves the archive file itself, so its beginning is still valid and the error appears
  // only while reading on.
  fs::resize_file(archive, fs::file_size(archive) / 2);
  EXPECT_THROW(UpdateArchive::unpack(archive, destination, {}), UpdateArchive::Refused);
  const auto fifo = sandbox / "fifo";
  // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing does
  // so here, so an unpack that simply opened the path would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(UpdateArchive::unpack(fifo, destination, {}), std::system_error);  // refused, not waited on
}

}  // namespace
}  // namespace vesk
