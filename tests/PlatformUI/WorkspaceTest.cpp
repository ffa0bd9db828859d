/*
 * Exercises how links, files and applications are opened, without starting real programs in the
 * fixture tests. The fixture hands the workspace a fake catalog and a launcher that records each
 * command line, so a test installs desktop entries, opens something and compares the recorded
 * arguments. The last test leaves the fixture aside and starts a real script to observe its
 * folder, session and reaping.
 */
#include "PlatformUI/Workspace.h"

#include <gtest/gtest.h>

#include "Platform/Paths.h"

#include "tests/support/FakeApplicationCatalog.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

struct WorkspaceTest : ::testing::Test {
  // Declaration order matters here: root is built from home, directories from root, and workspace
  // from catalog, so each must come after what it uses.
  test::TempHome home;
  std::filesystem::path root = home.root() / "xdg";
  DesktopEntries::Directories directories{{root / "config"}, {root / "data", root / "share"}, {}};
  std::vector<QStringList> launched;  // program first
  bool launcherWorks = true;
  std::shared_ptr<test::FakeApplicationCatalog> catalog = std::make_shared<test::FakeApplicationCatalog>();
  // The launcher captures this and reads launcherWorks at each call, so a test can make launching
  // fail after the workspace has been built.
  Workspace workspace{{catalog, [this](const QString& program, const QStringList& arguments) {
                         launched.push_back(QStringList{program} + arguments);
                         return launcherWorks;
                       }}};

  // Writes the entry and then reads the directories again. The workspace shares the catalog
  // object, so it sees the new entry without being rebuilt.
  void install(const std::string& id, const std::string& exec, const std::string& mime) {
    test::writeText(root / "share/applications" / id,
                    "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\nMimeType=" + mime + ";\n");
    catalog->catalog = DesktopEntries::Catalog::read(directories);
  }
};

}  // namespace

TEST_F(WorkspaceTest, OpensALinkWhoseSchemeHasAHandlerAsOneArgument) {
  test::qtApp();
  install("codex.desktop", "codex-app --open %u", "x-scheme-handler/codex");
  // QUrl lower-cases the scheme, which lets Codex match the handler registered for codex. The
  // semicolon and the escaped spaces must reach the launcher inside one argument, unsplit and
  // still encoded.
  const QUrl url("Codex://threads/new?prompt=a%20b;rm%20-rf");
  ASSERT_TRUE(workspace.applicationFor(url));
  EXPECT_EQ(workspace.applicationFor(url)->id, "codex.desktop");
  EXPECT_TRUE(workspace.open(url));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (QStringList{"xdg-open", "codex://threads/new?prompt=a%20b;rm%20-rf"}));
}

TEST_F(WorkspaceTest, ReportsWhatCannotBeOpened) {
  test::qtApp();
  EXPECT_FALSE(workspace.applicationFor(QUrl("claude://x")));
  auto noHandler = workspace.open(QUrl("claude://x"));
  EXPECT_FALSE(noHandler);
  EXPECT_TRUE(noHandler.message.contains("claude"));
  // Without a colon the text parses as a relative URL with an empty scheme, so no handler can be
  // looked up.
  EXPECT_FALSE(workspace.open(QUrl("no scheme")));
  EXPECT_TRUE(launched.empty());

  // A handler exists this time, so the failure can come only from the launcher's false result.
  install("gone.desktop", "gone %u", "x-scheme-handler/gone");
  launcherWorks = false;
  EXPECT_FALSE(workspace.open(QUrl("gone://x")));
}

TEST_F(WorkspaceTest, FilesGoToXdgOpenAndApplicationsStartFromTheirEntry) {
  test::qtApp();
  EXPECT_TRUE(workspace.open(QUrl::fromLocalFile("/tmp/some folder")));
  // The quoted path contains a space and must stay one argument, while %U disappears because the
  // application is started without a URL.
  install("term.desktop", "\"/opt/my term/run\" --new-window %U", "x-scheme-handler/none");
  auto entry = workspace.applications().application("term.desktop");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(workspace.openApplication(*entry));
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (QStringList{"xdg-open", "file:///tmp/some%20folder"}));
  EXPECT_EQ(launched[1], (QStringList{"/opt/my term/run", "--new-window"}));

  DesktopEntry broken;
  broken.exec = "\"unterminated";
  EXPECT_FALSE(workspace.openApplication(broken));
}

TEST_F(WorkspaceTest, UntilTheApplicationsAreReadTheOpenerDecides) {
  test::qtApp();
  // An empty optional stands for a catalog not read yet. The link refused in
  // ReportsWhatCannotBeOpened is then passed on to xdg-open instead.
  catalog->catalog.reset();
  EXPECT_TRUE(workspace.open(QUrl("claude://x")));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (QStringList{"xdg-open", "claude://x"}));
}

// A started program runs in the home folder in a session of its own and is reaped once it ends,
// without a thread waiting for it.
TEST(WorkspaceStart, StartsDetachedInTheHomeFolderAndReapsTheChild) {
  test::qtApp();
  test::TempHome home;
  const auto record = home.root() / "started";
  const auto script = home.root() / "bin/record";
  // The script writes to a .tmp file and renames it when done, so the wait below never finds a
  // half-written record.
  test::writeText(script, "#!/bin/sh\n{ echo $$; pwd; [ \"$(ps -o sid= $$ | tr -d ' ')\" = $$ ] && echo own-session; } > '" +
                              record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_TRUE(Workspace::startDetached(QString::fromStdString(script.string()), {}));
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(record); }));
  const std::string text = test::readText(record);
  const std::string pid = text.substr(0, text.find('\n'));
  EXPECT_EQ(text.substr(pid.size() + 1), Paths::home().string() + "\nown-session\n");
  // An unreaped child stays in the process table as a zombie.
  EXPECT_TRUE(test::waitUntil([&] { return !std::filesystem::exists("/proc/" + pid); }));
  EXPECT_FALSE(Workspace::startDetached(QStringLiteral("vesk-no-such-program"), {}));
}
