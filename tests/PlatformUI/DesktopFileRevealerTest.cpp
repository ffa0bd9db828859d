/*
 * Checks how DesktopFileRevealer shows an item: it asks a file manager on D-Bus to select it,
 * falls back to opening the item's folder with xdg-open, and reports which of the two happened.
 * The tests that reveal something use private or unreachable buses and replace the program start
 * with FakeOpener, so nothing opens on the real desktop. The outcome comes through a callback, so
 * revealAndWait turns the event loop until it is there.
 */
#include "PlatformUI/DesktopFileRevealer.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/PlatformUI/FakeFileManager.h"
#include "tests/support/QtTestApp.h"

using namespace vesk;
using Outcome = FileRevealer::Outcome;

namespace {

// The desktop's opener as a test sees it: every program it is asked to start.
struct FakeOpener {
  struct Start {
    QString program;
    QStringList arguments;
  };
  // What the fake start reports back; false stands for a program that could not be started.
  bool starts = true;
  // Answers the revealer's question whether the opener exists, apart from whether starting it
  // works.
  bool installed = true;
  std::vector<Start> started;

  // The callbacks hold `this`, so the opener must outlive the revealer; the tests declare it first
  // for that reason.
  DesktopFileRevealer::Dependencies on(QDBusConnection bus) {
    return {std::move(bus),
            [this](const QString& program, const QStringList& arguments) {
              started.push_back({program, arguments});
              return starts;
            },
            [this] { return installed; }};
  }
};

// If no outcome arrives in time, the expectation fails and Failed is returned, so a timeout is
// reported even where the caller expects Failed.
Outcome revealAndWait(FileRevealer& revealer, const std::filesystem::path& item) {
  std::optional<Outcome> outcome;
  revealer.reveal(item, [&](Outcome o) { outcome = o; });
  EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
  return outcome.value_or(Outcome::Failed);
}

// Nothing listens at this address, so the result is a connection object that is not connected.
QDBusConnection noBus() {
  return QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "vesk-test-reveal-nobus");
}

}  // namespace

TEST(DesktopFileRevealer, AFileManagerOnTheBusSelectsTheItemByItsEscapedURL) {
  test::PrivateBus bus;
  test::FakeFileManager manager(bus.connect());
  ASSERT_TRUE(manager.registered);
  FakeOpener opener;
  DesktopFileRevealer revealer(opener.on(bus.connect()));
  EXPECT_TRUE(revealer.isAvailable());

  EXPECT_EQ(revealAndWait(revealer, "/home/ann/My Files/50% off?#1.txt"), Outcome::Selected);
  // The byte \xff is not valid UTF-8 and must arrive as %FF, not as a replacement character, or
  // the URL would name another folder.
  EXPECT_EQ(revealAndWait(revealer, "/home/ann/caf\xc3\xa9/\xff/"), Outcome::Selected);
  ASSERT_EQ(manager.calls.size(), 2u);
  EXPECT_EQ(manager.calls[0].uris, QStringList{"file:///home/ann/My%20Files/50%25%20off%3F%231.txt"});
  EXPECT_EQ(manager.calls[0].startupId, "");
  EXPECT_EQ(manager.calls[1].uris, QStringList{"file:///home/ann/caf%C3%A9/%FF"}) << "a folder, without its last slash";
  EXPECT_TRUE(opener.started.empty());
}

// No file manager on the bus, one that fails, or no bus at all: the item's folder goes to
// xdg-open, as one argument and never through a shell.
TEST(DesktopFileRevealer, WithoutAFileManagerTheFolderGoesToTheOpener) {
  test::PrivateBus bus;
  const std::filesystem::path item = "/home/ann/My Files/report 1.pdf";
  // The parent folder alone, escaped, without the name of the report.
  const QStringList folder{"file:///home/ann/My%20Files"};
  {
    SCOPED_TRACE("no file manager");
    FakeOpener opener;
    DesktopFileRevealer revealer(opener.on(bus.connect()));
    EXPECT_EQ(revealAndWait(revealer, item), Outcome::FolderOpened);
    ASSERT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(opener.started[0].program, "xdg-open");
    EXPECT_EQ(opener.started[0].arguments, folder);
  }
  {
    SCOPED_TRACE("the file manager fails");
    test::FakeFileManager manager(bus.connect());
    manager.fails = true;
    FakeOpener opener;
    DesktopFileRevealer revealer(opener.on(bus.connect()));
    EXPECT_EQ(revealAndWait(revealer, item), Outcome::FolderOpened);
    // The file manager was asked once, and its error reply led to the opener without a second try.
    EXPECT_EQ(manager.calls.size(), 1u);
    ASSERT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(opener.started[0].arguments, folder);
  }
  {
    SCOPED_TRACE("no bus");
    FakeOpener opener;
    DesktopFileRevealer revealer(opener.on(noBus()));
    // An installed opener is enough to be available, even with no bus.
    EXPECT_TRUE(revealer.isAvailable());
    EXPECT_EQ(revealAndWait(revealer, item), Outcome::FolderOpened);
    ASSERT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(opener.started[0].arguments, folder);

    // The callbacks read these fields at each call, so changing them now affects the revealer that
    // already exists.
    opener.starts = false;
    EXPECT_EQ(revealAndWait(revealer, item), Outcome::Failed);
    opener.installed = false;
    EXPECT_FALSE(revealer.isAvailable());
  }
}

TEST(DesktopFileRevealer, ARelativePathIsRefusedAndNothingStarts) {
  test::PrivateBus bus;
  test::FakeFileManager manager(bus.connect());
  FakeOpener opener;
  DesktopFileRevealer revealer(opener.on(bus.connect()));
  // None of these is absolute. The last one begins with a dash, which a program could take for an
  // option if it were passed on.
  for (const char* item : {"", "notes.txt", "-n/notes.txt"}) {
    EXPECT_EQ(revealAndWait(revealer, item), Outcome::Failed) << item;
  }
  EXPECT_TRUE(manager.calls.empty());
  EXPECT_TRUE(opener.started.empty());
}

TEST(DesktopFileRevealer, TheFolderOfAnItem) {
  // A trailing slash does not count as a level: "/home/ann/Music/" gives "/home/ann", not
  // "/home/ann/Music". The root is its own folder.
  const struct {
    const char* item;
    const char* folder;
  } cases[] = {{"/home/ann/a.txt", "/home/ann"}, {"/home/ann/Music/", "/home/ann"}, {"/home", "/"}, {"/", "/"}};
  for (const auto& c : cases) EXPECT_EQ(DesktopFileRevealer::folderOf(c.item), c.folder) << c.item;
}
