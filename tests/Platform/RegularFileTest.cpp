/*
 * Checks that files are read only when they are regular, within a size limit and reached in the
 * permitted way, and that other cases give a reason. The main test builds one kind of path per
 * case in a fresh folder and reads it; the others open a file first and read through the handle,
 * which shows what happens when the file or its folder's descriptor changes in between.
 * AtomicFile::read is held to the same refusal of a pipe.
 */
#include "Platform/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/AtomicFile.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// One thing to find at a path: make creates it inside an empty folder and returns the path to
// read, which may be a link or a name that was never created.
struct Case {
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;  // the path to read
  RegularFile::Links links;
  std::optional<ReadFailure::Kind> failure;  // none = read whole
};

}  // namespace

// Every kind of thing a user, a sync client or another program can leave at a path: the read
// must come back at once with the reason, never block or hand over something else.
TEST(RegularFile, ReadsOnlyRegularFilesAndSaysWhyNot) {
  // Two cases are less plain. A path below a regular file counts as missing, since nothing can
  // exist there, and a name of 300 characters exceeds the usual Linux limit of 255, so it is an
  // I/O error and not a missing file. The pipe has no writer, so an ordinary blocking open would
  // wait for one.
  const Case cases[] = {
      {"regular", [](const fs::path& d) { test::writeText(d / "f", "data"); return d / "f"; }, RegularFile::Links::refuse,
       std::nullopt},
      {"missing", [](const fs::path& d) { return d / "none"; }, RegularFile::Links::follow, ReadFailure::Kind::missing},
      {"under a file", [](const fs::path& d) { test::writeText(d / "f", "x"); return d / "f" / "g"; },
       RegularFile::Links::follow, ReadFailure::Kind::missing},
      {"fifo", [](const fs::path& d) { mkfifo((d / "p").c_str(), 0600); return d / "p"; }, RegularFile::Links::follow,
       ReadFailure::Kind::notRegularFile},
      {"folder", [](const fs::path& d) { return d; }, RegularFile::Links::follow, ReadFailure::Kind::notRegularFile},
      {"link refused",
       [](const fs::path& d) {
         test::writeText(d / "f", "data");
         fs::create_symlink(d / "f", d / "l");
         return d / "l";
       },
       RegularFile::Links::refuse, ReadFailure::Kind::notRegularFile},
      {"link followed",
       [](const fs::path& d) {
         test::writeText(d / "f", "data");
         fs::create_symlink(d / "f", d / "l");
         return d / "l";
       },
       RegularFile::Links::follow, std::nullopt},
      {"dangling link", [](const fs::path& d) { fs::create_symlink(d / "gone", d / "l"); return d / "l"; },
       RegularFile::Links::follow, ReadFailure::Kind::missing},
      {"too large", [](const fs::path& d) { test::writeText(d / "f", std::string(5, 'a')); return d / "f"; },
       RegularFile::Links::follow, ReadFailure::Kind::tooLarge},
      {"name too long", [](const fs::path& d) { return d / std::string(300, 'n'); }, RegularFile::Links::follow,
       ReadFailure::Kind::ioError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home per case keeps the names apart: several cases create "f" or "l", and creating a
    // link that already exists would throw.
    test::TempHome home;
    const auto folder = home.root() / "d";
    fs::create_directories(folder);
    const fs::path path = c.make(folder);
    // The oversized file has 5 bytes against a limit of 4, one too many; the other files are far
    // below theirs.
    const std::size_t limit = std::string_view(c.name) == "too large" ? 4 : 1024;
    const auto result = RegularFile::read(path, limit, c.links);
    if (!c.failure) {
      ASSERT_TRUE(result);
      EXPECT_EQ(*result, "data");
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, *c.failure) << result.failure().describe(path);
    // The shortcut must agree with the kind: true for a missing file and false for the other
    // failures.
    EXPECT_EQ(result.isMissing(), *c.failure == ReadFailure::Kind::missing);
  }
}

// A read ends at the size the file had when it was opened, or later when it grew since: every
// byte is read, whatever the size against the read's own pieces.
TEST(RegularFile, ReadAllReturnsEveryByte) {
  test::TempHome home;
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{16384}, std::size_t{40000}}) {
    SCOPED_TRACE(size);
    const fs::path path = home.root() / ("f" + std::to_string(size));
    std::string text(size, 'x');
    // The pattern repeats every 26 bytes, which does not divide 16384, so a lost, repeated or
    // swapped piece of that size would change the text.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    test::writeText(path, text);
    auto file = RegularFile::open(path, RegularFile::Links::refuse);
    ASSERT_TRUE(file);
    // A failed read becomes "?", which none of the expected texts equals; the empty file thus
    // cannot pass by failing.
    EXPECT_EQ(file->readAll(1 << 20).value_or("?"), text);
  }
  const fs::path growing = home.root() / "growing";
  test::writeText(growing, "12345678");
  // Opened while the file has 8 bytes. Two more are then appended through another descriptor, and
  // the read must return all 10, not stop at the size seen on opening.
  auto file = RegularFile::open(growing, RegularFile::Links::refuse);
  ASSERT_TRUE(file);
  {
    const int fd = ::open(growing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "90", 2), 2);
    ::close(fd);
  }
  EXPECT_EQ(file->readAll(1024).value_or("?"), "1234567890");
}

TEST(RegularFile, FailureTextNamesTheReason) {
  // The second field is an errno value, which only the I/O error puts into words. Without a path
  // the text starts at the reason.
  EXPECT_EQ((ReadFailure{ReadFailure::Kind::tooLarge, 0}.describe("/a")), "/a is too large");
  EXPECT_EQ((ReadFailure{ReadFailure::Kind::ioError, EIO}.describe()), "cannot be read: Input/output error");
}

TEST(RegularFile, OpenAtReadsRelativeToTheFolderDescriptor) {
  test::TempHome home;
  test::writeText(home.root() / "d/f", "data");
  const int folder = ::open((home.root() / "d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // The folder's descriptor is closed before the read, which must not matter: the opened file has
  // a descriptor of its own.
  auto file = RegularFile::openAt(folder, "f", RegularFile::Links::refuse);
  ::close(folder);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file->readAll(16), "data");
}

TEST(AtomicFile, ReadGoesThroughTheSafeReader) {
  test::TempHome home;
  mkfifo((home.root() / "p").c_str(), 0600);
  const auto result = AtomicFile::read(home.root() / "p");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure().kind, ReadFailure::Kind::notRegularFile);
}
