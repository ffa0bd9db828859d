/*
 * Checks how the catalog of desktop entries picks the application for a URL scheme, and how an
 * Exec line becomes an argument list. The fixture lays out small config and data folders, into
 * which app writes entries and the tests write mimeapps lists. Its handler method reads the
 * catalog afresh on each call, so a test can change files between two checks and see the effect.
 */
#include "Platform/DesktopEntries.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

class DesktopEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In each list the earlier folder takes precedence over the later one. The desktop name set
    // below is what makes a kde-mimeapps.list count.
    dirs_.config = {home_.root() / "config", home_.root() / "etc-xdg"};
    dirs_.data = {home_.root() / "data", home_.root() / "usr-share"};
    dirs_.desktops = {"kde"};
  }

  // The extra text lands in the same group after the fixed keys, so it must consist of whole
  // lines, each with its newline.
  void app(const fs::path& dataDir, const std::string& relative, const std::string& extra) {
    test::writeText(dataDir / "applications" / relative,
                    "[Desktop Entry]\nType=Application\nName=" + relative + "\nExec=/usr/bin/true %u\n" + extra);
  }
  std::optional<std::string> handler(const std::string& scheme) {
    auto entry = DesktopEntries::Catalog::read(dirs_).schemeHandler(scheme);
    return entry ? std::optional(entry->id) : std::nullopt;
  }

  test::TempHome home_;
  DesktopEntries::Directories dirs_;
};

}  // namespace

TEST_F(DesktopEntriesTest, NoEntryForTheSchemeMeansNoHandler) {
  app(dirs_.data[1], "other.desktop", "MimeType=x-scheme-handler/other;\n");
  EXPECT_EQ(handler("codex"), std::nullopt);
}

TEST_F(DesktopEntriesTest, MimeTypeLineIsEnoughWithoutMimeappsList) {
  app(dirs_.data[1], "vendor/codex-app.desktop", "MimeType=text/plain;x-scheme-handler/codex;\n");
  // The id is the path below "applications" with slashes turned into dashes:
  // vendor/codex-app.desktop becomes vendor-codex-app.desktop.
  EXPECT_EQ(handler("codex"), "vendor-codex-app.desktop");
  EXPECT_EQ(handler("codexx"), std::nullopt);
}

// Lists are added from the weakest to the strongest and none is taken away, so each new answer
// shows that list overriding the ones before it.
TEST_F(DesktopEntriesTest, DefaultsFollowThePrecedenceOfTheLists) {
  app(dirs_.data[1], "a.desktop", "MimeType=x-scheme-handler/claude;\n");
  app(dirs_.data[1], "b.desktop", "MimeType=x-scheme-handler/claude;\n");
  app(dirs_.data[1], "c.desktop", "MimeType=x-scheme-handler/claude;\n");
  EXPECT_EQ(handler("claude"), "a.desktop");  // no list: the first associated entry
  test::writeText(dirs_.data[1] / "applications/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/claude=b.desktop\n");
  EXPECT_EQ(handler("claude"), "b.desktop");
  // No entry named missing.desktop is installed, so the choice passes to the next name in the same
  // list.
  test::writeText(dirs_.config[1] / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/claude=missing.desktop;c.desktop;\n");
  EXPECT_EQ(handler("claude"), "c.desktop");
  test::writeText(dirs_.config[0] / "kde-mimeapps.list", "[Default Applications]\nx-scheme-handler/claude=a.desktop\n");
  EXPECT_EQ(handler("claude"), "a.desktop");
}

TEST_F(DesktopEntriesTest, DefaultMustBeAssociatedAndNotRemoved) {
  app(dirs_.data[1], "plain.desktop", "");
  app(dirs_.data[1], "listed.desktop", "MimeType=x-scheme-handler/claude;\n");
  test::writeText(dirs_.config[0] / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/claude=plain.desktop\n"
                  "[Removed Associations]\nx-scheme-handler/claude=listed.desktop\n");
  // Neither entry qualifies: plain.desktop is the default but declares no such type, and the
  // association of listed.desktop is removed. Adding an association for plain.desktop below is
  // enough to make it the handler.
  EXPECT_EQ(handler("claude"), std::nullopt);
  test::writeText(dirs_.config[0] / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/claude=plain.desktop\n"
                  "[Added Associations]\nx-scheme-handler/claude=plain.desktop;\n");
  EXPECT_EQ(handler("claude"), "plain.desktop");
}

TEST_F(DesktopEntriesTest, HiddenOrUninstalledEntriesDoNotCount) {
  // The hidden entry in the first data folder masks the one with the same id in the second, as if
  // the application were deleted.
  app(dirs_.data[0], "codex.desktop", "Hidden=true\nMimeType=x-scheme-handler/codex;\n");
  app(dirs_.data[1], "codex.desktop", "MimeType=x-scheme-handler/codex;\n");
  EXPECT_EQ(DesktopEntries::Catalog::read(dirs_).find("codex.desktop"), std::nullopt);
  app(dirs_.data[1], "gone.desktop", "TryExec=/nonexistent/bin/gone\nMimeType=x-scheme-handler/codex;\n");
  EXPECT_EQ(handler("codex"), std::nullopt);
  // A Link entry is not an application, so its MimeType line does not make it a handler.
  test::writeText(dirs_.data[1] / "applications/link.desktop",
                  "[Desktop Entry]\nType=Link\nURL=codex://\nMimeType=x-scheme-handler/codex;\n");
  EXPECT_EQ(handler("codex"), std::nullopt);
  EXPECT_EQ(DesktopEntries::Catalog::read(dirs_).find("../codex.desktop"), std::nullopt);
}

TEST(DesktopEntries, CommandLineStartsTheAppBare) {
  DesktopEntry entry{"x.desktop", "/apps/x.desktop", "My App", "", "x-icon", {}};
  // Nothing is opened, so %U and %f vanish as whole arguments, while %u inside "--url=%u" leaves
  // "--url=". %i becomes two arguments, %c the name, %k the entry's path and %% a single percent
  // sign. An unterminated quote or an empty line gives no command at all.
  struct Case {
    std::string exec;
    std::vector<std::string> argv;
  } cases[] = {
      {"/opt/x/bin/x %U", {"/opt/x/bin/x"}},
      {"x --name %c %i -- %f 100%%", {"x", "--name", "My App", "--icon", "x-icon", "--", "100%"}},
      {"\"/opt/My App/x\" \"a \\\"quoted\\\" \\$arg\"  %k", {"/opt/My App/x", "a \"quoted\" $arg", "/apps/x.desktop"}},
      {"x --url=%u", {"x", "--url="}},
      {"\"unterminated", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    entry.exec = c.exec;
    EXPECT_EQ(DesktopEntries::commandLine(entry), c.argv) << c.exec;
  }
}
