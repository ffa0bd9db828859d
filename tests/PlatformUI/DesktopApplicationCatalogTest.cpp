/*
 * Runs DesktopApplicationCatalog over a temporary tree of config and data folders and checks which
 * application handles a URL scheme as files come and go. The catalog reads off the main thread and
 * publishes through the event loop, so the fixture sets up the Qt application first, and each step
 * changes the disk and then waits until the catalog gives the expected answer.
 */
#include "PlatformUI/DesktopApplicationCatalog.h"

#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

struct DesktopApplicationCatalogTest : ::testing::Test {
  test::TempHome home;
  fs::path root = home.root() / "xdg";
  DesktopEntries::Directories directories{{root / "config"}, {root / "data", root / "share"}, {}};

  void SetUp() override {
    test::qtApp();
    fs::create_directories(root / "config");
    // Made without its "applications" folder, so that the first step can check that one created
    // later is noticed.
    fs::create_directories(root / "data");
    install(root / "share", "other.desktop", "x-scheme-handler/other");
  }
  static void install(const fs::path& data, const std::string& id, const std::string& mime) {
    test::writeText(data / "applications" / id,
                    "[Desktop Entry]\nType=Application\nName=X\nExec=x %u\nMimeType=" + mime + ";\n");
  }
  // Reduces the entry to its id, so that a scheme without a handler compares equal to
  // std::nullopt.
  static std::optional<std::string> handler(const ApplicationCatalog& catalog, const std::string& scheme) {
    auto entry = catalog.schemeHandler(scheme);
    return entry ? std::optional(entry->id) : std::nullopt;
  }
};

}  // namespace

TEST_F(DesktopApplicationCatalogTest, ReadsOffTheMainThreadAndFollowsEveryKindOfChange) {
  DesktopApplicationCatalog catalog(directories);
  EXPECT_FALSE(catalog.isAvailable());  // the read is delivered through the event loop
  ASSERT_TRUE(test::waitUntil([&] { return catalog.isAvailable(); }));
  EXPECT_EQ(handler(catalog, "other"), "other.desktop");
  EXPECT_EQ(handler(catalog, "codex"), std::nullopt);

  // The steps build on each other: each starts from the files the earlier ones left, so reordering
  // them changes the expected handlers.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::optional<std::string> codexHandler;
  } steps[] = {
      {"an application folder that did not exist",
       [&] { install(root / "data", "codex-app.desktop", "x-scheme-handler/codex"); }, "codex-app.desktop"},
      {"an entry in a subfolder", [&] { install(root / "share", "vendor/codex.desktop", "x-scheme-handler/codex"); },
       "codex-app.desktop"},
      {"a default in the user's mimeapps.list",
       [&] {
         // The id of an entry in a subfolder joins the path with "-": vendor/codex.desktop is
         // listed as vendor-codex.desktop.
         test::writeText(root / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/codex=vendor-codex.desktop\n");
       },
       "vendor-codex.desktop"},
      {"the same file edited in place",
       [&] {
         // Replaces the default and also takes the vendor entry out of the running. That is why
         // hiding codex-app.desktop in the next step leaves no handler at all.
         test::writeText(root / "config/mimeapps.list", "[Removed Associations]\nx-scheme-handler/codex=vendor-codex.desktop\n");
       },
       "codex-app.desktop"},
      {"an entry edited in place",
       [&] { test::writeText(root / "data/applications/codex-app.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n"); },
       std::nullopt},
      {"an entry renamed into place",
       [&] {
         // Under the name new.tmp it is not an entry yet; the rename alone makes it one, without a
         // write to a .desktop file.
         install(root / "data", "new.tmp", "x-scheme-handler/codex");
         fs::rename(root / "data/applications/new.tmp", root / "data/applications/late.desktop");
       },
       "late.desktop"},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_TRUE(test::waitUntil([&] { return handler(catalog, "codex") == step.codexHandler; })) << step.what;
  }
}

TEST(DesktopApplicationCatalog, OnlyEntriesMimeappsListsAndFoldersMatter) {
  // The ending decides for files: app.desktop.swp merely contains ".desktop" and is ignored. A
  // folder counts whatever its name, and so does an empty name.
  struct Case {
    const char* name;
    bool folder;
    bool matters;
  } cases[] = {{"org.x.App.desktop", false, true}, {"kde-mimeapps.list", false, true}, {"mimeapps.list", false, true},
               {"vendor", true, true},           {"", false, true},                 {"monitors.xml", false, false},
               {"app.desktop.swp", false, false}};
  for (const Case& c : cases) EXPECT_EQ(DesktopApplicationCatalog::matters(c.name, c.folder), c.matters) << c.name;
}
