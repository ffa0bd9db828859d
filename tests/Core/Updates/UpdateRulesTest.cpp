/*
 * Checks how a release manifest and the running build lead to an update decision, which text and
 * addresses the update code derives, and which headers a request carries. Manifests are built by
 * hand here and go straight into notesFor() and UpdateDecision::make(), so no JSON or signature
 * takes part. The header test keeps its state in one Defaults inside a temporary home. Its steps
 * build on each other and must stay in order.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "Core/Updates/InstallCount.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Core/Updates/UpdateConfiguration.h"
#include "Core/Updates/UpdateDecision.h"
#include "Platform/Defaults.h"
#include "Platform/Uuid.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using Notes = std::map<std::string, std::string>;

// Version and download address are fixed and the remaining fields keep their defaults, so two
// results differ only in what the caller passes. That is what lets a test blame an inequality on
// the build alone.
ReleaseManifest manifest(std::int64_t build, std::int64_t minimumBuild, std::optional<Notes> notes = std::nullopt) {
  ReleaseManifest m;
  m.version = "2.0";
  m.build = build;
  m.minimumBuild = minimumBuild;
  m.downloadURL = "https://x.test/Vesk.tar.gz";
  m.notes = std::move(notes);
  return m;
}

TEST(ReleaseManifest, NotesFollowTheLocaleLanguageThenEnglish) {
  const Notes both{{"en", "English"}, {"cs", "Česky"}};
  struct Case {
    std::optional<Notes> notes;
    const char* locale;
    std::optional<std::string> expected;
  };
  // The language part of the locale picks the note: "cs_CZ.UTF-8" has no key of its own and finds
  // "cs". A language without a note falls back to "en", and if that is missing too the result is
  // empty rather than some other language. An empty map and no map give the same answer.
  const Case cases[] = {
      {both, "cs_CZ.UTF-8", "Česky"},
      {both, "cs", "Česky"},
      {both, "de_DE", "English"},
      {both, "", "English"},  // no language code
      {Notes{{"cs", "Česky"}}, "de", std::nullopt},
      {Notes{}, "en", std::nullopt},
      {std::nullopt, "en", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest(2, 1, c.notes).notesFor(c.locale), c.expected) << c.locale;
}

TEST(UpdateDecision, MinimumBuildComesFirstAndEqualityIsNeverBehind) {
  using Kind = UpdateDecision::Kind;
  struct Case {
    std::int64_t running, build, minimum;
    Kind expected;
  };
  // The minimum is tested before the build. Running 41 with minimum 42 is required although build
  // 40 is older, while running 42 is not below 42 and only finds 43 newer, hence available. In the
  // last row both conditions hold and required wins.
  const Case cases[] = {
      {41, 40, 42, Kind::required},   // below the minimum although the build is not newer
      {42, 43, 42, Kind::available},  // at the minimum
      {43, 43, 0, Kind::upToDate},
      {44, 43, 0, Kind::upToDate},
      {0, 1, 0, Kind::available},
      {0, 1, 1, Kind::required},
  };
  for (const auto& c : cases) {
    const auto decision = UpdateDecision::make(manifest(c.build, c.minimum), c.running);
    EXPECT_EQ(decision.kind, c.expected) << c.running << " " << c.build << " " << c.minimum;
    // A decision carries its manifest exactly when there is an update to offer, so callers may
    // rely on it for both other kinds.
    EXPECT_EQ(decision.manifest.has_value(), c.expected != Kind::upToDate);
  }
  EXPECT_EQ(UpdateDecision::make(std::nullopt, 1), UpdateDecision{});
  // Both sides are of kind available, as 5 and 6 are each above 1 with minimum 0. They differ only
  // through the manifest, which must therefore take part in the comparison.
  EXPECT_NE(UpdateDecision::make(manifest(5, 0), 1), UpdateDecision::make(manifest(6, 0), 1));
}

TEST(UpdateConfiguration, BuildTextsParseWholeOrNotAtAll) {
  struct Case {
    const char* text;
    std::int64_t build;
  };
  // A sign and leading zeros are accepted, but white space on either side, a lone sign or any
  // other character turns the whole text into 0. One past the 64-bit maximum also gives 0 instead
  // of being clamped, while the lowest value still parses. A result of 0 thus does not tell a bad
  // text from a real zero.
  const Case cases[] = {
      {"140", 140},   {"+7", 7},     {"-3", -3},   {"007", 7},  {"1.2", 0},  {" 7", 0},
      {"7 ", 0},      {"", 0},       {"+", 0},     {"x1", 0},   {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", 0},    {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateConfiguration::parseBuild(c.text), c.build) << c.text;
  // Build 0 would make every manifest with a positive minimum "required".
  EXPECT_GT(UpdateConfiguration::currentBuild(), 0);
  EXPECT_EQ(UpdateConfiguration::currentVersion(), VESK_VERSION);
  EXPECT_EQ(UpdateConfiguration::publicKey().size(), 32u);
}

TEST(UpdateConfiguration, EndpointsAskForLinuxReleases) {
  // The base address is given once with a trailing slash and once without; both must join with
  // exactly one slash.
  EXPECT_EQ(UpdateConfiguration::manifestURL("https://cloud.test/api/v1/"),
            "https://cloud.test/api/v1/releases/latest?platform=linux&channel=stable");
  EXPECT_EQ(UpdateConfiguration::releaseNotesURL("https://cloud.test/api/v1"),
            "https://cloud.test/api/v1/releases/notes?platform=linux&channel=stable");
}

TEST(InstallCount, HeadersCarryOneStableLowerCaseIdentifierUnlessTurnedOff) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");

  auto first = InstallCount::headers(defaults);
  // Nothing has set the enabled key yet, so the three headers also show that a missing setting
  // counts as on. The assertion stops the test before the indexing below.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[1], (std::pair<std::string, std::string>{"X-Vesk-Version", UpdateConfiguration::currentVersion()}));
  EXPECT_EQ(first[2].second, std::to_string(UpdateConfiguration::currentBuild()));
  // Read only after headers() has run, since that call is what creates and stores the identifier.
  const auto stored = defaults.stringValue(InstallCount::kIdentifierKey);
  ASSERT_TRUE(stored && Uuid::parse(*stored));
  EXPECT_EQ(*stored, Uuid::parse(*stored)->text());  // stored in upper case
  EXPECT_EQ(first[0].first, "X-Vesk-Install");
  // The stored text and the header differ in letter case, so they are compared as parsed values.
  EXPECT_EQ(Uuid::parse(first[0].second), Uuid::parse(*stored));
  EXPECT_EQ(first[0].second.find_first_of("ABCDEF"), std::string::npos);
  // The second call must find the stored identifier; making a new one each time would change the
  // first header.
  EXPECT_EQ(InstallCount::headers(defaults), first);

  // A valid lower-case identifier is kept as stored; a broken one is replaced.
  defaults.set(InstallCount::kIdentifierKey, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  EXPECT_EQ(InstallCount::headers(defaults)[0].second, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  EXPECT_EQ(defaults.stringValue(InstallCount::kIdentifierKey), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  defaults.set(InstallCount::kIdentifierKey, "not-a-uuid");
  // The replacement is also written back, which the next check reads from the defaults.
  EXPECT_NE(InstallCount::headers(defaults)[0].second, "not-a-uuid");
  EXPECT_TRUE(Uuid::parse(*defaults.stringValue(InstallCount::kIdentifierKey)));

  // Off: nothing sent, no identifier made. A text counts as on.
  defaults.remove(InstallCount::kIdentifierKey);
  // The identifier was removed just before, so finding none after headers() proves that the
  // disabled path did not create one.
  defaults.set(InstallCount::kEnabledKey, false);
  EXPECT_FALSE(InstallCount::isEnabled(defaults));
  EXPECT_TRUE(InstallCount::headers(defaults).empty());
  EXPECT_FALSE(defaults.value(InstallCount::kIdentifierKey));
  defaults.set(InstallCount::kEnabledKey, "no");
  EXPECT_TRUE(InstallCount::isEnabled(defaults));
}

}  // namespace
}  // namespace vesk
