// Users are on Linux: the program's own texts name no macOS-only thing. Outside services and
// outside programs keep their own names and texts.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/Architecture/SourceScan.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using namespace vesk::test;

namespace {

// Every folder that holds texts users read.
const char* const kCheckedFolders[] = {"App", "Widget", "PlatformUI", "Shared", "Core", "Platform", "Hook"};

// Texts that keep a word on purpose: file, then the whole literal.
const std::set<std::pair<std::string, std::string>> kAllowed = {
    // The device name the cloud service itself falls back to when none is sent.
    {"PlatformUI/DeviceName.cpp", "Mac"},
};

// Members compare in declaration order, so a set of these sorts by file, then line, then text. The
// same text twice on one line becomes a single entry, while the same text on two lines stays two.
struct Found {
  std::string file;
  int line = 0;
  std::string text;
  auto operator<=>(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) { *out << found.file << ":" << found.line << " \"" << found.text << "\""; }

// The first pattern is case-sensitive and needs a word boundary on both sides: "this Mac" matches,
// while "Macintosh", "Contents/MacOS" and a lowercase "ssd" key do not. The second ignores case
// but needs a space or hyphen between its words, so "Menu Bar" and "menu-bar" match. Both are
// static, so they are built once and not for each literal.
bool namesAMacOnlyThing(const std::string& text) {
  static const std::regex kWords(R"(\bMac\b|\bmacOS\b|\bFinder\b|\bSSD\b)");
  // Two words: "menubar.rectangle" is a symbol's name, not a text.
  static const std::regex kMenuBar(R"(\bmenu[ -]bar\b)", std::regex::icase);
  return std::regex_search(text, kWords) || std::regex_search(text, kMenuBar);
}

// Runs the scan below any root, which lets one test read the real checkout and the other a small
// made-up tree. File names are relative to that root, so the entries of kAllowed fit both.
std::set<Found> macWords(const fs::path& root) {
  std::set<Found> found;
  SourceScan::forEachSource(root, {std::begin(kCheckedFolders), std::end(kCheckedFolders)},
                            [&](const std::string& file, const std::string& code) {
    // Each literal is judged alone and reported at its own line, even when adjacent literals form
    // one text. An allowance must match the file and the whole literal: "Mac" passes in
    // PlatformUI/DeviceName.cpp, but "this Mac" there would still be reported.
    for (const auto& literal : SourceScan::literals(code))
      if (namesAMacOnlyThing(literal.text) && !kAllowed.count({file, literal.text}))
        found.insert({file, literal.line, literal.text});
  });
  return found;
}

}  // namespace

TEST(LinuxWords, TheProgramsTextsNameNoMacOnlyThing) {
  // The scan skips folders that don't exist, so a wrong root would find nothing and the test would
  // pass without reading a single file. This stops it first.
  ASSERT_TRUE(fs::exists(SourceScan::sourceRoot() / "App" / "main.cpp")) << SourceScan::sourceRoot();
  for (const auto& found : macWords(SourceScan::sourceRoot()))
    ADD_FAILURE() << found.file << ":" << found.line << " says \"" << found.text << "\"";
}

TEST(LinuxWords, TheScanFindsTheWordsInTextsOnly) {
  TempHome home;
  const fs::path root = home.root() / "tree";
  struct Case {
    const char* file;
    const char* source;
    std::optional<Found> reported;
  };
  const Case cases[] = {
      {"App/Disk.cpp", "auto t = tr(\"Open SSD \u2192 Cleanup\");", Found{"App/Disk.cpp", 1, "Open SSD \u2192 Cleanup"}},
      {"Widget/W.cpp", "int a;\nauto t = \"isn't installed on this Mac\";", Found{"Widget/W.cpp", 2, "isn't installed on this Mac"}},
      {"Shared/Reveal.cpp", "f(\"Show in Finder\", 'x');", Found{"Shared/Reveal.cpp", 1, "Show in Finder"}},
      {"Core/Raw.cpp", "auto t = R\"x(macOS holds \"back\")x\";", Found{"Core/Raw.cpp", 1, "macOS holds \"back\""}},
      {"PlatformUI/Tab.h", "QString t = \"Menu Bar\";", Found{"PlatformUI/Tab.h", 1, "Menu Bar"}},
      {"App/Tab2.cpp", "auto t = \"the menu-bar items\";", Found{"App/Tab2.cpp", 1, "the menu-bar items"}},
      {"App/Symbol.cpp", "icon(\"menubar.rectangle\");", std::nullopt},
      {"App/Said.cpp", "// the Mac's Finder\n/* macOS */ int x = 1;", std::nullopt},
      {"App/Keys.cpp", "put(json, \"ssd\", value); auto b = \"Contents/MacOS\"; auto m = \"Macintosh\";", std::nullopt},
      {"App/Escaped.cpp", "auto t = \"say \\\"hi\\\" \"; // SSD", std::nullopt},
      {"PlatformUI/DeviceName.cpp", "return \"Mac\";", std::nullopt},
      {"Hook/Hook.cpp", "auto t = \"this Mac\";", Found{"Hook/Hook.cpp", 1, "this Mac"}},
      {"Platform/Cleanup/Failure.cpp", "return \"Preview only: \"\n  \"Review these files in Finder.\";",
       Found{"Platform/Cleanup/Failure.cpp", 2, "Review these files in Finder."}},
      {"bench/Bench.cpp", "auto t = \"this Mac\";", std::nullopt},
      {"App/Notes.txt", "this Mac", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Without this, files of earlier cases would stay in the tree and be reported again in later
    // ones.
    fs::remove_all(root);
    writeText(root / c.file, c.source);
    const auto found = macWords(root);
    // The whole set is compared, so an extra find fails the case just as a missing one does.
    if (c.reported) EXPECT_EQ(found, std::set<Found>{*c.reported});
    else EXPECT_TRUE(found.empty());
  }
}
