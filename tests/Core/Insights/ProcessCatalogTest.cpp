/*
 * Checks the lookup that turns a process name into an explanation, with optional advice and a
 * short activity text. A lookup is one static call that ignores letter case and gives an empty
 * optional when nothing matches. The texts pass through the shared string table at each lookup, so
 * a test that puts a translation there has to clear it before English wording is compared again.
 * The expected strings pin the exact wording as well as the matching.
 */
#include "Core/Insights/ProcessCatalog.h"

#include <gtest/gtest.h>

#include "Platform/StringTable.h"

namespace vesk {
namespace {

const char* kBrowser = "Web pages and browser tabs; each tab can take its own memory and CPU.";
const char* kBuild = "Code is being compiled or indexed.";

struct Case {
  const char* name;
  const char* explanation;  // nullptr = unknown process
};

TEST(ProcessCatalog, MatchesNamesByWholeWordPrefixInTableOrder) {
  // Near misses sit side by side to pin where a prefix ends. "mds_stores" matches because an
  // underscore ends the word, while "mdsx" does not. Some entries accept a letter right after the
  // prefix, so "studiox" and "claudex" still match. "javac" gets the build text, not the Java one,
  // because a letter follows "java" there.
  const Case cases[] = {
      {"WindowServer", "Draws everything on screen; external displays, animations and many open windows add load."},
      {"Google Chrome Helper (Renderer)", kBrowser},
      {"com.apple.WebKit.WebContent", kBrowser},
      {"mds", "Spotlight is indexing files, typically after updates or large file changes."},
      {"mds_stores", "Spotlight is indexing files, typically after updates or large file changes."},
      {"mdsx", nullptr},
      {"Code Helper (Plugin)", "An editor built on Electron, often driven by extensions or language servers."},
      {"Electron", "An editor built on Electron, often driven by extensions or language servers."},
      {"java", "A Java process, usually the Gradle or Kotlin daemon behind Android Studio, or a Java server."},
      {"javac", kBuild},
      {"pod", "A package manager is installing or building dependencies."},
      {"podman", nullptr},
      {"pip3", nullptr},
      {"clang", kBuild},
      {"clangd", nullptr},
      {"studio", "Android Studio is indexing, syncing Gradle or building."},
      {"Android Studio", "Android Studio is indexing, syncing Gradle or building."},
      {"studiox", "Android Studio is indexing, syncing Gradle or building."},
      {"arc helper", kBrowser},
      {"bird", "iCloud Drive is syncing files."},
      {"birdsong", nullptr},
      {"node", "A JavaScript runtime, typically a dev server, build or watcher."},
      {"nodemon", nullptr},
      {"codex", "An AI coding agent is working or keeping its app alive."},
      {"codex-cli", "An AI coding agent is working or keeping its app alive."},
      {"codexd", nullptr},
      {"claudex", "An AI coding agent is working or keeping its app alive."},
      {"", nullptr},
      // A combining accent after the prefix changes the prefix's last character.
      {"node\u0301", nullptr},
      {"node\u00A0x", nullptr},
  };
  for (const auto& c : cases) {
    auto found = ProcessCatalog::knowledge(c.name);
    if (c.explanation == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.name;
    } else {
      // A failed ASSERT_TRUE leaves the test at once, so an empty optional is not dereferenced
      // below; the remaining rows then go unchecked.
      ASSERT_TRUE(found.has_value()) << c.name;
      EXPECT_EQ(found->explanation, c.explanation) << c.name;
    }
  }
}

TEST(ProcessCatalog, GivesAdviceAndActivityOnlyForPassingLoads) {
  auto spotlight = ProcessCatalog::knowledge("mdworker_shared");
  ASSERT_TRUE(spotlight);
  EXPECT_EQ(spotlight->advice,
            "Usually finishes on its own; exclude build and cache folders from Spotlight if it keeps coming back.");
  EXPECT_EQ(spotlight->activity, "Spotlight is indexing files; it will settle on its own.");

  auto kernel = ProcessCatalog::knowledge("kernel_task");
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->explanation, "The kernel holds back the CPU to cool this computer down (thermal throttling).");
  EXPECT_EQ(kernel->advice, "Give it airflow, close heavy apps, and avoid charging while it is hot.");
  // Advice and activity are independent of each other: kernel_task carries advice but has no
  // activity text.
  EXPECT_FALSE(kernel->activity);

  // Entries 11 and 15 share their texts.
  EXPECT_EQ(ProcessCatalog::knowledge("rustc"), ProcessCatalog::knowledge("swift-frontend"));
  EXPECT_EQ(ProcessCatalog::knowledge("cargo")->activity,
            "A build or code indexing is running; it will calm down in a moment.");
  EXPECT_EQ(ProcessCatalog::knowledge("studio")->advice,
            "Temporary after opening a project or a Gradle sync; File \u203A Invalidate Caches helps when "
            "indexing never ends.");
}

TEST(ProcessCatalog, TextsFollowTheStringTableAtLookupTime) {
  // The English text itself is the key of the translation, so it must equal the catalog's wording
  // character for character.
  StringTable::shared().set("iCloud Drive is syncing files.", "iCloud Drive synchronisiert Dateien.");
  EXPECT_EQ(ProcessCatalog::knowledge("bird")->explanation, "iCloud Drive synchronisiert Dateien.");
  // The table is shared by the whole process. A failing EXPECT_EQ does not end the test, so this
  // clear still runs and the translation does not leak into later tests.
  StringTable::shared().clear();
  EXPECT_EQ(ProcessCatalog::knowledge("bird")->explanation, "iCloud Drive is syncing files.");
}

TEST(ProcessCatalog, LowercasesWithFullUnicodeMapping) {
  // U+0130 lower-cases to "i" + combining dot, so the prefix "idea" is not followed by a separator.
  EXPECT_FALSE(ProcessCatalog::knowledge("\u0130DEA"));
  EXPECT_TRUE(ProcessCatalog::knowledge("IDEA"));
  EXPECT_TRUE(ProcessCatalog::knowledge("FIREFOX-BIN"));
}

}  // namespace
}  // namespace vesk
