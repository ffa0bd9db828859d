#include "PlatformUI/Workspace.h"

#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

struct WorkspaceTest : ::testing::Test {
  test::TempHome home;
  std::filesystem::path root = home.root() / "xdg";
  DesktopEntries::Directories directories{{root / "config"}, {root / "data", root / "share"}, {}};
  std::vector<QStringList> launched;  // program first
  bool launcherWorks = true;
  Workspace workspace{directories, [this](const QString& program, const QStringList& arguments) {
                        launched.push_back(QStringList{program} + arguments);
                        return launcherWorks;
                      }};

  void install(const std::string& id, const std::string& exec, const std::string& mime) {
    test::writeText(root / "share/applications" / id,
                    "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\nMimeType=" + mime + ";\n");
  }
};

}  // namespace

TEST_F(WorkspaceTest, OpensALinkWhoseSchemeHasAHandlerAsOneArgument) {
  test::qtApp();
  install("codex.desktop", "codex-app --open %u", "x-scheme-handler/codex");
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
  EXPECT_FALSE(workspace.open(QUrl("no scheme")));
  EXPECT_TRUE(launched.empty());

  install("gone.desktop", "gone %u", "x-scheme-handler/gone");
  launcherWorks = false;
  EXPECT_FALSE(workspace.open(QUrl("gone://x")));
}

TEST_F(WorkspaceTest, FilesGoToXdgOpenAndApplicationsStartFromTheirEntry) {
  test::qtApp();
  EXPECT_TRUE(workspace.open(QUrl::fromLocalFile("/tmp/some folder")));
  install("term.desktop", "\"/opt/my term/run\" --new-window %U", "x-scheme-handler/none");
  auto entry = DesktopEntries::find("term.desktop", directories);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(workspace.openApplication(*entry));
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (QStringList{"xdg-open", "file:///tmp/some%20folder"}));
  EXPECT_EQ(launched[1], (QStringList{"/opt/my term/run", "--new-window"}));

  DesktopEntry broken;
  broken.exec = "\"unterminated";
  EXPECT_FALSE(workspace.openApplication(broken));
}
