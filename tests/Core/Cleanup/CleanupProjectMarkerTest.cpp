/*
 * Writes project folders into a temporary home and has the marker reader read the info.plist in
 * each through an open descriptor of the folder. One test takes a well-formed marker and checks
 * the parsed workspace, date and file identity. The other runs a table of bad markers, where each
 * row plants its own info.plist, or none, and names the failure expected. The readMarker helper
 * turns the thrown error into a value the table can compare.
 */
#include "Core/Cleanup/CleanupProjectMarkerReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "Platform/Cleanup/CleanupFiles.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

std::string plist(const std::string& workspace, const std::string& date = "2026-01-02T03:04:05Z") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>WorkspacePath</key><string>)" +
         workspace + "</string><key>LastAccessedDate</key><date>" + date + "</date></dict></plist>\n";
}

// Returns the failure the reader threw, or nullopt when it accepted the marker, so an accepted bad
// marker shows up as a mismatch in the table. The folder is opened outside the try, so a failure
// to open it is not mistaken for a refusal. Exceptions other than CleanupError are left to fail
// the test.
std::optional<CleanupFailure> readMarker(const fs::path& project) {
  const UniqueFd fd = CleanupFiles::openDirectory(project, project);
  try {
    CleanupProjectMarkerReader::read(fd.get());
  } catch (const CleanupError& error) {
    return error.failure();
  }
  return std::nullopt;
}

}  // namespace

TEST(CleanupProjectMarker, ReadsTheWorkspaceAndDateOfAValidMarker) {
  test::TempHome home;
  test::writeText(home.root() / "p" / "info.plist", plist("/src/App/App.xcodeproj"));
  const UniqueFd fd = CleanupFiles::openDirectory(home.root() / "p", home.root() / "p");
  const auto marker = CleanupProjectMarkerReader::read(fd.get());
  EXPECT_EQ(marker.workspace, "/src/App/App.xcodeproj");
  EXPECT_EQ(marker.lastAccessed, Dates::parseIso8601("2026-01-02T03:04:05Z"));
  // The identity must be that of the file now at info.plist, looked up again through the same
  // folder descriptor.
  EXPECT_EQ(marker.stamp.identity, CleanupFiles::stamp(fd.get(), "info.plist").identity);
}

// Whatever sits at info.plist, hostile or huge, ends in a refusal and never in a crash or a hang.
TEST(CleanupProjectMarker, RefusesEveryMarkerItCannotTrust) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& project)> make;
    CleanupFailure failure;
  } const cases[] = {
      {"absent", [](const fs::path&) {}, CleanupFailure::missing},
      {"a link", [](const fs::path& p) {
         // The target is a well-formed marker in the same folder, so only the link itself can be
         // the reason for refusal.
         test::writeText(p / "real.plist", plist("/a/A.xcodeproj"));
         fs::create_symlink("real.plist", p / "info.plist");
       }, CleanupFailure::unsafe},
      {"a FIFO", [](const fs::path& p) { ::mkfifo((p / "info.plist").c_str(), 0600); }, CleanupFailure::unsafe},
      {"a folder", [](const fs::path& p) { fs::create_directory(p / "info.plist"); }, CleanupFailure::unsafe},
      {"empty", [](const fs::path& p) { test::writeText(p / "info.plist", ""); }, CleanupFailure::unsafe},
      {"over 1 MiB", [](const fs::path& p) {
         // The padding alone is 1048576 bytes, exactly 1 MiB, so the plist text in front puts the
         // file over that size whatever its length.
         test::writeText(p / "info.plist", plist("/a/A.xcodeproj") + std::string(1048576, ' '));
       }, CleanupFailure::unsafe},
      {"not a property list", [](const fs::path& p) { test::writeText(p / "info.plist", "\x01\x02garbage"); },
       CleanupFailure::unsafe},
      {"an array", [](const fs::path& p) {
         test::writeText(p / "info.plist", "<plist version=\"1.0\"><array><string>x</string></array></plist>");
       }, CleanupFailure::unsafe},
      {"deeply nested", [](const fs::path& p) {
         std::string text = "<plist version=\"1.0\"><dict><key>k</key>";
         for (int i = 0; i < 100000; ++i) text += "<array>";
         for (int i = 0; i < 100000; ++i) text += "</array>";
         test::writeText(p / "info.plist", text + "</dict></plist>");
       }, CleanupFailure::unsafe},
      {"another extension", [](const fs::path& p) { test::writeText(p / "info.plist", plist("/a/A.swift")); },
       CleanupFailure::unsafe},
      {"relative workspace", [](const fs::path& p) { test::writeText(p / "info.plist", plist("a/A.xcodeproj")); },
       CleanupFailure::unsafe},
      {"no date", [](const fs::path& p) {
         // Carries an acceptable workspace, so the absent LastAccessedDate is the only thing
         // wrong.
         test::writeText(p / "info.plist",
                         "<plist version=\"1.0\"><dict><key>WorkspacePath</key><string>/a/A.xcodeproj</string></dict></plist>");
       }, CleanupFailure::unsafe},
      {"another user's", [](const fs::path& p) {
         // The content is valid and only the owner differs. Giving a file to another uid needs
         // privilege, so this row presumes a run as root.
         test::writeText(p / "info.plist", plist("/a/A.xcodeproj"));
         ASSERT_EQ(::chown((p / "info.plist").c_str(), 65534, 65534), 0);
       }, CleanupFailure::unsafe},
  };
  // A fresh home for each row keeps one row's info.plist out of the next.
  for (const auto& c : cases) {
    test::TempHome home;
    const fs::path project = home.root() / "project";
    fs::create_directories(project);
    c.make(project);
    EXPECT_EQ(readMarker(project), c.failure) << c.name;
  }
}
