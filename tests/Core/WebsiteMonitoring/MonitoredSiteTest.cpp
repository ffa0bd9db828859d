/*
 * Covers the name shown for a monitored site and the stored form of the site list. The site helper
 * supplies valid members, and the tests then vary the name, address or single fields. The list is
 * written and read as JSON, where one bad entry makes the whole read throw instead of being
 * skipped.
 */
#include "Core/WebsiteMonitoring/MonitoredSite.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"

using namespace vesk;

namespace {

// The id is fixed, so two sites built here differ just in name and address. The address must
// parse, as the result is dereferenced unchecked.
MonitoredSite site(std::string name, const char* url) {
  return {*Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E"), std::move(name), *WebAddress::parse(url), std::nullopt, true};
}

}  // namespace

TEST(MonitoredSite, DisplayNameFallsBackFromNameToHostToText) {
  struct Case {
    const char* name;
    const char* url;
    const char* expected;
  };
  // A name that is empty after trimming gives way to the host, which keeps its case and loses the
  // port. An address without a host is shown in full. A newline isn't trimmed, so it counts as a
  // name.
  const Case cases[] = {
      {"  Shop \t", "https://shop.example", "Shop"},
      {"", "https://xn--bcher-kva.example/a", "xn--bcher-kva.example"},
      {" \t ", "https://Host.Example:8080/", "Host.Example"},
      {"\n", "https://host.example", "\n"},
      {"", "urn:isbn:1", "urn:isbn:1"},
      {"", "https:///nohost", "https:///nohost"},
  };
  for (const auto& test : cases) EXPECT_EQ(site(test.name, test.url).displayName(), test.expected) << test.url;
}

// Only spaces and tabs are trimmed: a no-break space (or any other space character) typed
// around the name is part of it.
TEST(MonitoredSite, DisplayNameKeepsANoBreakSpace) {
  // The bytes are the UTF-8 forms of the no-break space and the ideographic space. In the second
  // row the outer blanks go and trimming stops at the first such character. Alone, it still counts
  // as a name, so the host isn't used.
  const std::pair<const char*, const char*> cases[] = {
      {"\xC2\xA0Shop\xC2\xA0", "\xC2\xA0Shop\xC2\xA0"},
      {" \t\xC2\xA0Shop\xE3\x80\x80\t ", "\xC2\xA0Shop\xE3\x80\x80"},
      {"\xC2\xA0", "\xC2\xA0"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(site(name, "https://shop.example").displayName(), expected) << name;
}

TEST(MonitoredSite, StoredListRoundTripsAndLeavesAnAbsentKeywordOut) {
  MonitoredSite plain = site("Shop", "https://shop.example");
  MonitoredSite withKeyword = site("", "http://api.example/health");
  withKeyword.id = Uuid::random();
  withKeyword.keyword = "Sign in";
  withKeyword.isEnabled = false;

  const nlohmann::json json = std::vector<MonitoredSite>{plain, withKeyword};
  EXPECT_FALSE(json[0].contains("keyword"));
  EXPECT_EQ(json[1]["keyword"], "Sign in");
  EXPECT_EQ(json[0]["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(json.get<std::vector<MonitoredSite>>(), (std::vector<MonitoredSite>{plain, withKeyword}));

  MonitoredSite disabled = plain;
  disabled.isEnabled = false;
  // Equality covers the enabled flag too, not just the id.
  EXPECT_NE(disabled, plain);
}

TEST(MonitoredSite, AnyBrokenMemberMakesTheListUnreadable) {
  // The id is in lower case here, while saving writes upper case, so both are read. The extra key
  // is ignored and the missing keyword is allowed.
  const nlohmann::json good = {{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"name", "A"}, {"url", "https://a.example"},
                               {"isEnabled", true}, {"extra", 1}};
  EXPECT_NO_THROW(good.get<MonitoredSite>());
  const std::pair<const char*, nlohmann::json> damages[] = {
      {"id", "not-a-uuid"}, {"id", 7}, {"name", nullptr}, {"url", "no scheme"}, {"url", 3},
      {"isEnabled", 1}, {"keyword", false},
  };
  for (const auto& [key, value] : damages) {
    nlohmann::json bad = good;
    bad[key] = value;
    // The good entry comes first, so a reader that kept what it had decoded so far would fail this
    // test.
    EXPECT_THROW((nlohmann::json::array({good, bad}).get<std::vector<MonitoredSite>>()), JsonFields::DecodeError) << key;
  }
  nlohmann::json missing = good;
  // A missing flag is an error, with no default to fall back on.
  missing.erase("isEnabled");
  EXPECT_THROW(missing.get<MonitoredSite>(), JsonFields::DecodeError);
}
