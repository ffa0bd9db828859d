/*
 * Checks how the synced settings are read from and written to JSON text. Decoding gives either a
 * complete record or nothing, so a caller does not get half-filled settings. The refused and the
 * tolerated variants mostly come from one valid text through edited, each with a small change, so
 * that a failure points to its cause. The last test encodes a record, looks at the layout and
 * decodes it again to show that only the fraction of a second is lost.
 */
#include "Core/Settings/SyncedSettingsFile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Date = SyncedSettingsFile::Date;

// Several values differ from the factory defaults, such as connectionAlerts, tracksSessions and
// both metric lists, so a decoder that left defaults in place would be noticed.
const std::string kValid = R"({
  "deviceID": "6F1C1C4E-9A1B-4C55-8C3D-2E5A7B9D0F11",
  "settings": {
    "connectionAlerts": false,
    "desktopAlerts": true,
    "enabledMetrics": ["cpu", "memory"],
    "latencyMonitoring": true,
    "metricOrder": ["memory", "cpu", "gpu", "disk", "network", "temperature"],
    "tracksSessions": true,
    "version": 2
  },
  "updatedAt": "2026-12-16T07:45:32Z"
})";

// kValid with one edit applied to its parsed form.
std::string edited(const std::function<void(nlohmann::json&)>& edit) {
  // Every call parses a fresh copy, so edits do not add up. dump() writes without line breaks, so
  // decoding must not depend on the layout.
  auto json = nlohmann::json::parse(kValid);
  edit(json);
  return json.dump();
}

TEST(SyncedSettingsFile, DecodesAValidFile) {
  auto file = SyncedSettingsFile::decode(kValid);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->deviceID, "6F1C1C4E-9A1B-4C55-8C3D-2E5A7B9D0F11");
  // The same instant as 2026-12-16T07:45:32Z, counted in seconds from 1970 in UTC.
  EXPECT_EQ(file->updatedAt, Date{} + 1797407132s);
  EXPECT_EQ(file->settings.metricOrder.front(), "memory");
  EXPECT_EQ(file->settings.enabledMetrics, (std::vector<std::string>{"cpu", "memory"}));
  EXPECT_FALSE(file->settings.connectionAlerts);
  EXPECT_TRUE(file->settings.tracksSessions);
}

TEST(SyncedSettingsFile, RefusesEverythingButACompleteRecordOfAKnownVersion) {
  // Values of the wrong type are refused, not converted: 1 is no switch, and "2" and 2.5 are no
  // versions, although the JSON library's own conversion to int would cut 2.5 to 2. Dates must
  // exist and fit the clock; a 64-bit count of nanoseconds from 1970, for example, ends in 2262,
  // long before the year 9999. The deeply nested row is well-formed JSON and has to come back as a
  // refusal rather than exhaust the stack.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "settings: yes"},
      {"array", "[]"},
      {"truncated", kValid.substr(0, kValid.size() / 2)},
      {"missing tracksSessions", edited([](auto& j) { j["settings"].erase("tracksSessions"); })},
      {"missing deviceID", edited([](auto& j) { j.erase("deviceID"); })},
      {"missing settings", edited([](auto& j) { j.erase("settings"); })},
      {"updatedAt a number", edited([](auto& j) { j["updatedAt"] = 1797407132; })},
      {"updatedAt not a date", edited([](auto& j) { j["updatedAt"] = "yesterday"; })},
      {"updatedAt a day that does not exist", edited([](auto& j) { j["updatedAt"] = "2026-02-31T00:00:00Z"; })},
      {"updatedAt beyond what the clock holds", edited([](auto& j) { j["updatedAt"] = "9999-12-31T23:59:59Z"; })},
      {"version 3", edited([](auto& j) { j["settings"]["version"] = 3; })},
      {"version a string", edited([](auto& j) { j["settings"]["version"] = "2"; })},
      {"version a fraction", edited([](auto& j) { j["settings"]["version"] = 2.5; })},
      {"switch a number", edited([](auto& j) { j["settings"]["desktopAlerts"] = 1; })},
      {"metric not a string", edited([](auto& j) { j["settings"]["metricOrder"][0] = 7; })},
      {"metrics an object", edited([](auto& j) { j["settings"]["enabledMetrics"] = nlohmann::json::object(); })},
      {"nested too deep", std::string(100000, '[') + std::string(100000, ']')},
  };
  for (const auto& c : cases) EXPECT_FALSE(SyncedSettingsFile::decode(c.bytes)) << c.name;
}

TEST(SyncedSettingsFile, AcceptsOlderVersionsUnknownKeysAndUnknownMetricNames) {
  // Version 1 is accepted where version 3 above is not. The unknown metric stays in the list,
  // while the unknown key at the top is merely tolerated.
  auto older = SyncedSettingsFile::decode(edited([](auto& j) {
    j["settings"]["version"] = 1;
    j["settings"]["metricOrder"].push_back("fan");
    j["extra"] = {1, 2};
  }));
  ASSERT_TRUE(older);
  EXPECT_EQ(older->settings.version, 1);
  EXPECT_EQ(older->settings.metricOrder.back(), "fan");
}

TEST(SyncedSettingsFile, EncodesSortedPrettyJsonThatDecodesBackWithoutTheFraction) {
  SyncedSettingsFile file;
  // With 850 ms, rounding to the nearest second would give :33; the expected :32 shows that the
  // fraction is cut off.
  file.updatedAt = Date{} + 1797407132s + 850ms;
  file.deviceID = "6F1C1C4E-9A1B-4C55-8C3D-2E5A7B9D0F11";
  file.settings = SyncedSettings::factoryDefaults();
  // One value away from the defaults, so that the round trip cannot succeed on defaults alone.
  file.settings.latencyMonitoring = false;

  const std::string text = file.encoded();
  EXPECT_NE(text.find("\"updatedAt\": \"2026-12-16T07:45:32Z\""), std::string::npos) << text;
  // Pins the two-space indent as well as connectionAlerts as the first key inside settings.
  EXPECT_NE(text.find("\n  \"settings\": {\n    \"connectionAlerts\": true,"), std::string::npos) << text;
  // Keys stand sorted at both levels.
  EXPECT_LT(text.find("deviceID"), text.find("\"settings\""));
  EXPECT_LT(text.find("\"settings\""), text.find("updatedAt"));
  // find returns npos, the largest value, for an absent key, so a missing left-hand key fails the
  // comparison too.
  EXPECT_LT(text.find("tracksSessions"), text.find("\"version\""));

  auto decoded = SyncedSettingsFile::decode(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->settings, file.settings);
  EXPECT_EQ(decoded->deviceID, file.deviceID);
  EXPECT_EQ(decoded->updatedAt, Date{} + 1797407132s);
}

}  // namespace
}  // namespace vesk
