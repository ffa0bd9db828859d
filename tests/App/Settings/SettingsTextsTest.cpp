/*
 * Checks the settings window's wording and input rules as plain function calls, with no window and
 * no real clock. Tables of inputs and expected results pin down which message wins when several
 * could apply, and with which tone. The remaining checks cover how account details are shown and
 * when typed codes and addresses are accepted. Every call that words an age gets the same fixed
 * instant and the language "en".
 */
#include "App/Settings/SettingsTexts.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Date = SettingsTexts::Date;
using Tone = SettingsTexts::Tone;
using Decision = UpdateDecision::Kind;
// A fixed instant, so an age such as kNow - 5min gives the same text on every run.
const Date kNow = Date{} + 1'800'000'000s;

TEST(SettingsTexts, SyncStatusPicksTheFirstRuleThatApplies) {
  const std::optional<std::string> error = "Can't save the settings in /sync/Vesk: Read-only file system.";
  const struct {
    const char* name;
    bool available, enabled;
    std::optional<Date> synced;
    std::optional<std::string> error;
    // Empty means that no status line is shown at all, which differs from a line with empty text.
    std::optional<SettingsTexts::Line> expected;
  } cases[] = {
      {"no folder wins over an old error", false, true, kNow, error,
       SettingsTexts::Line{"No sync folder is set up for this computer.", Tone::note}},
      {"an error shows even when switched off", true, false, kNow, error, SettingsTexts::Line{*error, Tone::error}},
      {"synced yesterday", true, true, kNow - 24h, std::nullopt, SettingsTexts::Line{"Last synced yesterday", Tone::note}},
      {"synced minutes ago", true, true, kNow - 5min, std::nullopt, SettingsTexts::Line{"Last synced 5 minutes ago", Tone::note}},
      {"switched off, synced before", true, false, kNow - 5min, std::nullopt, std::nullopt},
      {"on, never synced, no error", true, true, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsTexts::syncStatus(c.available, c.enabled, c.synced, c.error, kNow, "en"), c.expected) << c.name;
}

// The first row pairs an error with an available update, and only the error text comes back. A
// missing last check still gives a line, the one about hourly checks.
TEST(SettingsTexts, UpdateStatusShowsTheErrorFirstThenTheDecision) {
  const struct {
    Decision decision;
    std::optional<Date> lastCheck;
    std::optional<std::string> error;
    SettingsTexts::Line expected;
  } cases[] = {
      {Decision::available, kNow, "HTTP 503", {"HTTP 503", Tone::error}},
      {Decision::available, kNow, std::nullopt, {"Version 2.1 is available", Tone::accent}},
      {Decision::required, std::nullopt, std::nullopt, {"Version 2.1 is required", Tone::error}},
      {Decision::upToDate, std::nullopt, std::nullopt, {"Checks automatically every hour", Tone::note}},
      {Decision::upToDate, kNow - 2h, std::nullopt, {"Up to date · checked 2 hours ago", Tone::note}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsTexts::updateStatus(c.decision, "2.1", c.lastCheck, c.error, kNow, "en"), c.expected)
        << c.expected.text;
  EXPECT_EQ(SettingsTexts::versionText("2.1", 40), "2.1 (40)");
  EXPECT_EQ(SettingsTexts::versionText("?", 0), "? (0)");
}

TEST(SettingsTexts, AccountRows) {
  EXPECT_EQ(SettingsTexts::accountEmail("x7k2@privaterelay.appleid.com", "privaterelay.appleid.com"), "Hidden by Apple");
  // The relay domain must be the whole part after the @. Here it is only the start of a longer
  // domain, so the address is shown as it is.
  EXPECT_EQ(SettingsTexts::accountEmail("me@privaterelay.appleid.com.evil.io", "privaterelay.appleid.com"),
            "me@privaterelay.appleid.com.evil.io");
  EXPECT_EQ(SettingsTexts::accountEmail("ann@example.com", "privaterelay.appleid.com"), "ann@example.com");
  EXPECT_EQ(SettingsTexts::planName("team pro"), "Team Pro");
  EXPECT_EQ(SettingsTexts::planName("FREE"), "Free");
}

TEST(SettingsTexts, CodeAndAddressChecks) {
  // Only digits count, and there must be exactly six: "abc123456" passes, while "12-34-5" has five
  // and fails. Digits of other scripts count too.
  const struct {
    const char* code;
    bool complete;
  } codes[] = {
      {"123456", true},       {"12 34 56", true},  {"12345", false},          {"1234567", false},
      {"١٢٣٤٥٦", true},       {"abc123456", true}, {"12-34-5", false},        {"", false},
  };
  for (const auto& c : codes) EXPECT_EQ(SettingsTexts::isCompleteCode(c.code), c.complete) << c.code;
  // An @ anywhere is enough; this check does not validate the address.
  EXPECT_TRUE(SettingsTexts::canRequestCode("@"));
  EXPECT_TRUE(SettingsTexts::canRequestCode("ann@example.com"));
  EXPECT_FALSE(SettingsTexts::canRequestCode("ann.example.com"));
  EXPECT_FALSE(SettingsTexts::canRequestCode(""));
}

}  // namespace
}  // namespace vesk
