/*
 * Checks how the cloud service's records turn into the app's own site types and, for sites, back
 * again. Each test builds a record by hand, converts it and compares the result, so no server is
 * involved. Text from the service is the delicate input: an unknown health, an unknown problem
 * kind or a non-web address has to end in a defined fallback.
 */
#include <gtest/gtest.h>

#include "App/Cloud/CloudSiteHistory.h"
#include "App/Cloud/CloudSiteStatus.h"
#include "Platform/Dates.h"

namespace vesk {
namespace {

const Uuid kID = *Uuid::parse("6F1C2B0A-3D4E-4F50-8A9B-0C1D2E3F4A5B");
const auto kChecked = Dates::fromSecondsSince1970(1772352930);

// The 250 and "connection refused" are the same in each record: the first comes back as 0.25 in a
// probe result, the second as the text of an unreachable problem.
CloudSiteStatus status(std::string health, std::string kind, std::optional<std::int64_t> code,
                       std::optional<Dates::Date> checked = kChecked) {
  return {CloudSite{kID, "", "https://a.example/", "", true, 5}, std::move(health), checked, code, 250, std::move(kind),
          "connection refused", std::nullopt};
}

TEST(CloudSiteConversion, StatusBecomesState) {
  using Health = SiteState::Health;
  // Words match exactly, case included: "Timeout" falls back to unreachable and "Up" to unknown. A
  // 503 becomes httpStatus(503), but the same kind without a code falls back to unreachable. A
  // kind left over on an "up" site is ignored.
  const std::vector<std::pair<CloudSiteStatus, Health>> cases = {
      {status("down", "http_status", 503), Health::down(SiteProblem::httpStatus(503))},
      {status("down", "http_status", std::nullopt), Health::down(SiteProblem::unreachable("connection refused"))},
      {status("down", "timeout", 0), Health::down(SiteProblem::timeout())},
      {status("down", "Timeout", 0), Health::down(SiteProblem::unreachable("connection refused"))},
      {status("down", "certificate_invalid", 0), Health::down(SiteProblem::certificateInvalid())},
      {status("down", "keyword_missing", 0), Health::down(SiteProblem::keywordMissing())},
      {status("down", "", 0), Health::down(SiteProblem::unreachable("connection refused"))},
      {status("up", "timeout", 200), Health::up()},
      {status("slow", "", 200), Health::slow()},
      {status("Up", "", 200), Health::unknown()},
  };
  for (const auto& [wire, health] : cases) EXPECT_EQ(wire.state().health, health) << wire.health << "/" << wire.lastProblemKind;

  // An unknown health still keeps its probe: 250 / 1000 gives the 0.25 expected below.
  const auto checked = status("sideways", "", 200).state();
  ASSERT_TRUE(checked.lastResult);
  EXPECT_EQ(*checked.lastResult, (SiteProbeResult{kChecked, 200, 0.25, std::nullopt}));
  EXPECT_EQ(status("up", "", 200, std::nullopt).state().lastResult, std::nullopt);
}

TEST(CloudSiteConversion, OnlyWebAddressesBecomeMonitoredSites) {
  const std::vector<std::pair<std::string, bool>> urls = {
      {"https://shop.example/", true},
      {"http://shop.example:8080/a?b=c", true},
      {"HTTPS://shop.example/", true},
      {"ftp://shop.example/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"vesk://auth/callback?attempt=A&code=C", false},
      {"https://", false},
      {"not a url", false},
  };
  for (const auto& [url, kept] : urls) {
    const CloudSite wire{kID, " Shop ", url, "", false, 5};
    const auto site = wire.monitoredSite();
    ASSERT_EQ(site.has_value(), kept) << url;
    if (!site) continue;
    EXPECT_EQ(site->url.text(), url);
    EXPECT_EQ(site->name, " Shop ");
    EXPECT_EQ(site->keyword, std::nullopt);
    EXPECT_FALSE(site->isEnabled);
  }
  const auto site = CloudSite{kID, "", "https://shop.example/", "Add to cart", true, 5}.monitoredSite();
  EXPECT_EQ(site->keyword, "Add to cart");
  // The last field comes from the second argument: the record above had 5, the one built here has
  // 10.
  EXPECT_EQ(CloudSite::from(*site, 10), (CloudSite{kID, "", "https://shop.example/", "Add to cart", true, 10}));
  MonitoredSite plain = *site;
  plain.keyword.reset();
  EXPECT_EQ(CloudSite::from(plain, 5).keyword, "");
}

TEST(CloudSiteConversion, HistoryKeepsTheServiceOrder) {
  const auto t = [](double s) { return Dates::fromSecondsSince1970(s); };
  // Newest entries come first here, so sorting by time would fail the test. Incident ids are
  // positions in this list: 0, 1, 2.
  const CloudSiteHistory history{0.5, std::nullopt, 1.0, {{t(20), 12.5}, {t(10), 7}}, {},
                                 {{t(3), std::nullopt, "down"}, {t(1), t(2), "timeout"}, {t(0), t(1), "HTTP 500"}}};
  const auto summary = history.summary();
  EXPECT_EQ(summary.uptimeDay, 0.5);
  EXPECT_EQ(summary.uptimeWeek, std::nullopt);
  EXPECT_EQ(summary.latencyDay, (std::vector<LatencyPoint>{{t(20), 12.5}, {t(10), 7}}));
  EXPECT_EQ(summary.incidents, (std::vector<SiteIncident>{
                                   {0, t(3), std::nullopt, "down"}, {1, t(1), t(2), "timeout"}, {2, t(0), t(1), "HTTP 500"}}));
}

}  // namespace
}  // namespace vesk
