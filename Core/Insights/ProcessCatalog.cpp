/*
 * Matches a process name against a fixed table of program families and returns translated texts
 * that explain the load. The knowledge function lower-cases the name, walks the table in order and
 * stops at the first prefix that prefixMatches accepts. That test compares bytes first and turns
 * to ICU only when the name goes on after the prefix, to see which character follows. The table
 * holds English keys rather than finished texts, and they are translated on each lookup.
 */
#include "Core/Insights/ProcessCatalog.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <vector>

#include "Core/Text/TextCase.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

// The views own nothing. They point at string literals, which last as long as the program, so text
// built at run time must not be put here.
struct Entry {
  // Each prefix must be lower-case ASCII: names are lower-cased before the comparison, and
  // prefixMatches uses the byte count as a character count.
  std::vector<std::string_view> prefixes;
  std::string_view explanation;
  std::string_view advice;
  std::string_view activity;  // empty = none
};

// These three texts are shared by two table entries, so that each can keep its own place in the
// lookup order.
constexpr std::string_view kBuildExplanation = "Code is being compiled or indexed.";
constexpr std::string_view kBuildAdvice = "Temporary; it ends with the build.";
constexpr std::string_view kBuildActivity =
    "A build or code indexing is running; it will calm down in a moment.";

// Lookup order matters: the first entry with a matching prefix wins.
const std::array<Entry, 24>& entries() {
  // Built once, on the first call, and shared from then on. The size is part of the type: a
  // further entry without a larger count doesn't compile, while too large a count leaves entries
  // with no prefixes, which never match. Short prefixes keep similar names apart: "java" refuses
  // "javac" because a "c" follows, so the search goes on to the later compiler entry that lists
  // "javac".
  static const std::array<Entry, 24> table{{
      {{"kernel_task"},
       "The kernel holds back the CPU to cool this computer down (thermal throttling).",
       "Give it airflow, close heavy apps, and avoid charging while it is hot.",
       ""},
      {{"windowserver"},
       "Draws everything on screen; external displays, animations and many open windows add load.",
       "Close unused windows, reduce transparency and motion, or disconnect idle displays.",
       ""},
      {{"mds", "mdworker", "spotlight"},
       "Spotlight is indexing files, typically after updates or large file changes.",
       "Usually finishes on its own; exclude build and cache folders from Spotlight if it keeps "
       "coming back.",
       "Spotlight is indexing files; it will settle on its own."},
      {{"photoanalysisd", "mediaanalysisd", "photolibraryd"},
       "Photos is analysing the library (faces, objects, memories).",
       "Temporary; it runs faster while this computer is idle and plugged in.",
       "Photos is analysing the library; it will settle on its own."},
      {{"backupd", "timemachine"},
       "Time Machine is backing up or managing local snapshots.",
       "Let it finish; local snapshots are removed automatically when space is needed.",
       "Time Machine is backing up; it will finish on its own."},
      {{"bird", "cloudd", "fileprovider"},
       "iCloud Drive is syncing files.",
       "Temporary; check the sync status if it never settles.",
       "iCloud Drive is syncing; it will settle once it is done."},
      {{"softwareupdated", "installd", "mobileassetd"},
       "The system is downloading or preparing updates.",
       "Temporary; installing pending updates makes it stop.",
       "The system is preparing an update; it will settle once it is done."},
      {{"orbstack", "com.docker", "docker", "qemu", "com.apple.virtualization"},
       "A virtual machine, the Android emulator or containers reserve memory and CPU for running "
       "workloads.",
       "Stop unused containers or lower the VM's memory limit.",
       ""},
      {{"google chrome", "chrome", "brave", "microsoft edge", "arc", "firefox", "safari",
        "com.apple.webkit"},
       "Web pages and browser tabs; each tab can take its own memory and CPU.",
       "Close or suspend heavy tabs; the browser's own task manager shows which.",
       ""},
      {{"xcode", "xcodebuild", "ibtool"},
       "Xcode is building or indexing code.",
       "Temporary; clearing DerivedData helps when indexing gets stuck.",
       "Xcode is building your project; it will calm down in a moment."},
      {{"sourcekit", "swift-frontend", "swift-build", "clang"}, kBuildExplanation, kBuildAdvice,
       kBuildActivity},
      {{"studio", "android studio"},
       "Android Studio is indexing, syncing Gradle or building.",
       "Temporary after opening a project or a Gradle sync; File \u203A Invalidate Caches helps "
       "when indexing never ends.",
       "Android Studio is indexing or building your project; it will calm down in a moment."},
      {{"idea", "pycharm", "webstorm", "goland", "clion", "rider", "phpstorm", "rubymine",
        "datagrip", "fsnotifier"},
       "A JetBrains IDE is indexing or building a project.",
       "Temporary after opening a project; exclude build and dependency folders from indexing if "
       "it keeps coming back.",
       "Your IDE is indexing the project; it will calm down in a moment."},
      {{"java", "gradle", "kotlin"},
       "A Java process, usually the Gradle or Kotlin daemon behind Android Studio, or a Java "
       "server.",
       "Idle Gradle daemons keep memory; ./gradlew --stop releases them.",
       ""},
      {{"rustc", "cargo", "cc1", "cc1plus", "javac"}, kBuildExplanation, kBuildAdvice,
       kBuildActivity},
      {{"ffmpeg", "handbrake", "compressor", "com.apple.videotoolbox", "vtencoderxpcservice"},
       "Video is being encoded or converted.",
       "Expected during an export; plug in the power adapter for long exports.",
       "A video export is running; it will finish with the export."},
      {{"xprotect", "syspolicyd", "trustd"},
       "The system is checking apps and downloads for malware.",
       "Temporary, typically after system updates or new downloads.",
       "The system is scanning apps for malware; it will settle on its own."},
      {{"dropbox", "google drive", "onedrive", "synology drive"},
       "A cloud drive is syncing files.",
       "Pause syncing while you need full speed, or exclude large folders.",
       "A cloud drive is syncing files; it will settle once it is done."},
      {{"nsurlsessiond", "appstoreagent", "storedownloadd"},
       "Something is downloading in the background (App Store, app updates, iCloud).",
       "Temporary; it stops when the downloads finish.",
       "Something is downloading in the background; it will settle once it is done."},
      {{"npm", "pnpm", "yarn", "pip", "brew", "cocoapods", "pod"},
       "A package manager is installing or building dependencies.",
       "Temporary; it ends with the install.",
       "Dependencies are being installed; it will finish on its own."},
      {{"zoom.us", "msteams", "microsoft teams", "webex", "facetime"},
       "A video call encodes the camera and screen in real time.",
       "Turn off background effects and stop screen sharing you don't need.",
       ""},
      {{"code helper", "electron", "cursor helper"},
       "An editor built on Electron, often driven by extensions or language servers.",
       "Disable heavy extensions or reload the window.",
       ""},
      {{"node", "bun", "deno"},
       "A JavaScript runtime, typically a dev server, build or watcher.",
       "Stop dev servers and watchers you no longer need.",
       ""},
      {{"claude", "codex"},
       "An AI coding agent is working or keeping its app alive.",
       "Expected while agents run; close idle sessions.",
       ""},
  }};
  return table;
}

// The user-perceived character that starts at `byteOffset` of `text`, or empty when the offset
// is not on a character boundary (a combining mark continues the character before it).
std::optional<std::string> characterAt(std::string_view text, size_t byteOffset) {
  // ICU counts positions in UTF-16 units, not bytes, so the part before the offset is converted
  // separately and its length gives the matching position. The offset must not fall inside a UTF-8
  // sequence; an ASCII prefix that matched always ends between two.
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  auto head = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(byteOffset)));
  int32_t start = head.length();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // A failure gives no character, which prefixMatches treats as no match.
  if (U_FAILURE(status)) return std::nullopt;
  characters->setText(unicode);
  // In "arc" followed by a combining acute accent, the "c" and the accent form one character, so
  // offset 3 is not a boundary and the result is absent.
  if (!characters->isBoundary(start)) return std::nullopt;
  int32_t end = characters->following(start);
  // An offset at the end of the text gives an empty string, which differs from the absent result
  // for a position inside a character.
  if (end == icu::BreakIterator::DONE) return std::string();
  std::string character;
  unicode.tempSubStringBetween(start, end).toUTF8String(character);
  return character;
}

}  // namespace

namespace ProcessCatalog {

bool prefixMatches(std::string_view name, std::string_view prefix) {
  // An empty prefix would otherwise begin every name and make its entry catch everything.
  if (prefix.empty() || !name.starts_with(prefix)) return false;
  // A name equal to the prefix is a whole word at any length, so it needs no boundary check.
  if (name.size() == prefix.size()) return true;
  // Prefixes are ASCII, so their byte count is their character count.
  auto next = characterAt(name, prefix.size());
  // Comes before the length test, so a long prefix is refused as well when it ends in the middle
  // of a character.
  if (!next) return false;
  // Six bytes or more are distinctive enough to accept any continuation: "docker" also matches
  // "dockerd".
  if (prefix.size() >= 6) return true;
  // Shorter prefixes need a separator after them. "mds" matches "mds_stores" and "arc" matches
  // "arc helper", but "arc" doesn't match "archiver".
  return *next == " " || *next == "_" || *next == "-" || *next == "." || *next == "(";
}

std::optional<ProcessKnowledge> knowledge(std::string_view processName) {
  if (processName.empty()) return std::nullopt;
  // Without this, "Google Chrome Helper" would miss the prefix "google chrome", since starts_with
  // compares exact bytes.
  const std::string name = TextCase::lowercased(processName);
  for (const auto& entry : entries()) {
    // The order of prefixes within an entry doesn't change the result, because they all lead to
    // the same texts; only the order of entries does.
    for (auto prefix : entry.prefixes) {
      if (!prefixMatches(name, prefix)) continue;
      ProcessKnowledge found{localized(entry.explanation), localized(entry.advice), std::nullopt};
      // Left absent rather than set to an empty string, because InsightEngine::activity takes a
      // present text as the title of a finding.
      if (!entry.activity.empty()) found.activity = localized(entry.activity);
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace ProcessCatalog
}  // namespace vesk
