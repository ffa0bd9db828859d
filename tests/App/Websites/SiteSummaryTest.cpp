/*
 * Pins the wording of a site's one-line summary and the rows built from it. The summary test feeds
 * hand-made states straight to the formatter, while the rows test sends the same kind of state
 * through a fake cloud and a WebsiteMonitor, so it needs a refresh before anything is shown. Both
 * measure from the fixed kNow, which makes clock times and day counts exact.
 */
#include "App/Websites/SiteSummary.h"

#include <gtest/gtest.h>

#include "App/Websites/WebsitesOverview.h"
#include "tests/support/FakeWebsiteCloud.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;
using Health = SiteState::Health;

namespace {

// 2026-12-16 15:00 UTC; the tests run in UTC.
const Dates::Date kNow = Dates::fromSecondsSince1970(1797433200);

// The check lies 5 h 55 min before kNow, so 15:00 becomes the 9:05 AM that the expected texts end
// with.
SiteState state(Health health, std::optional<std::int64_t> code, std::optional<double> latency,
                std::optional<Dates::Date> certificate = std::nullopt) {
  return {std::move(health), SiteProbeResult{kNow - 5h - 55min, code, latency, certificate}};
}

}  // namespace

TEST(SiteSummary, JoinsProblemOrLatencyStatusCertificateAndCheckTime) {
  struct Case {
    SiteState state;
    std::optional<std::string> expected;
  };
  // A state without a result has no text at all. Latency is rounded, 0.2445 s giving 245 ms, and
  // gives way to the problem when the site is down. The status code is left out when the problem
  // already names it, yet kept beside a timeout. Days are rounded down, so a certificate that
  // expired an hour ago reads -1 rather than 0.
  const Case cases[] = {
      {SiteState{Health::unknown(), std::nullopt}, std::nullopt},
      {state(Health::up(), 200, 0.2445), "245 ms \u00B7 HTTP 200 \u00B7 checked 9:05\u202FAM"},
      {state(Health::down(SiteProblem::httpStatus(503)), 503, 0.1), "The server answered HTTP 503 \u00B7 checked 9:05\u202FAM"},
      {state(Health::down(SiteProblem::timeout()), 200, 0.1), "No response in time \u00B7 HTTP 200 \u00B7 checked 9:05\u202FAM"},
      {state(Health::unknown(), std::nullopt, std::nullopt, kNow + 40 * 24h + 1h),
       "certificate 40 days \u00B7 checked 9:05\u202FAM"},
      {state(Health::slow(), std::nullopt, 1.5, kNow - 1h), "1500 ms \u00B7 certificate -1 days \u00B7 checked 9:05\u202FAM"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SiteSummary::text(test.state, kNow, "en_US"), test.expected) << test.expected.value_or("none");
  }
}

TEST(WebsitesOverview, RowsForEnabledSitesWithTheirShortStatus) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  ManualScheduler scheduler;
  test::FakeWebsiteCloud cloud;
  class NoAlerts final : public AlertDelivering {
    bool desktopEnabled() const override { return false; }
    void requestAuthorization() override {}
    void deliver(const SiteAlert::Message&, const WebAddress&, const std::string&) override {}
  } alerts;
  WebsiteMonitor monitor({cloud, alerts, defaults, scheduler, [] { return std::string("en"); },
                          [](const WebsitesSnapshot&) {}, [] {}, false});
  EXPECT_FALSE(WebsitesOverview::isShown(monitor));

  // One site per case: a failing one, one never checked and without a name, and a disabled one.
  const MonitoredSite down{Uuid::random(), "Down", *WebAddress::parse("https://down.example"), std::nullopt, true};
  const MonitoredSite fresh{Uuid::random(), "", *WebAddress::parse("https://fresh.example"), std::nullopt, true};
  const MonitoredSite off{Uuid::random(), "Off", *WebAddress::parse("https://off.example"), std::nullopt, false};
  SiteState offState = state(Health::up(), 200, 0.1);
  offState.lastResult->date = kNow;  // the latest check, but of a disabled site
  cloud.remote = {test::FakeWebsiteCloud::status(down, state(Health::down(SiteProblem::httpStatus(503)), 503, 0.0005)),
                  test::FakeWebsiteCloud::status(fresh, SiteState{}), test::FakeWebsiteCloud::status(off, offState)};
  monitor.refresh();
  ASSERT_TRUE(WebsitesOverview::isShown(monitor));
  EXPECT_EQ(WebsitesOverview::lastChecked(monitor), kNow - 5h - 55min);
  // The nameless site falls back to its host, and a missing summary becomes an empty string. The
  // disabled site gets no row.
  const std::vector<WebsitesOverview::Row> expected = {
      {down.id, "Down", Health::down(SiteProblem::httpStatus(503)), "HTTP 503", true,
       "The server answered HTTP 503 \u00B7 checked 9:05\u202FAM"},
      {fresh.id, "fresh.example", Health::unknown(), "\u2013", false, ""},
  };
  EXPECT_EQ(WebsitesOverview::rows(monitor, kNow, "en_US"), expected);

  cloud.signedIn = false;
  EXPECT_FALSE(WebsitesOverview::isShown(monitor)) << "sites but signed out";
}
