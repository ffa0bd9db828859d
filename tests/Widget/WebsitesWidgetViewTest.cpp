/*
 * Checks the websites widget from its timeline down to a single row. Layout tests build snapshots
 * around a fixed time and compare the chosen body, the order of the sites, the row limit and the
 * summary. Row tests call SiteRow::content() directly, since its detail depends on the site's
 * health and on whether the row is compact. The provider tests pass loaders as lambdas to tell
 * real data from the sample.
 */
#include "Widget/WebsitesWidgetView.h"

#include <gtest/gtest.h>

#include "Widget/WebsitesTimelineProvider.h"
#include "tests/support/ManualClock.h"

using namespace vesk;
using Health = WebsitesSnapshot::Health;

namespace {

const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);

// The random id keeps sites apart even when their names match. Latency, uptime and certificate are
// left unset, so a test adds just the ones it checks.
WebsitesSnapshot::Site site(std::string name, Health health) {
  WebsitesSnapshot::Site s;
  s.id = Uuid::random();
  s.name = std::move(name);
  s.health = health;
  return s;
}

// The snapshot is signed in and, by default, a minute old, well below the age at which it turns
// stale.
WebsitesSnapshot snapshotOf(std::vector<WebsitesSnapshot::Site> sites, double ageSeconds = 60) {
  return {kNow - std::chrono::seconds(static_cast<long long>(ageSeconds)), true, std::move(sites)};
}

std::vector<std::string> names(const WebsitesWidgetView::Layout& layout) {
  std::vector<std::string> result;
  for (const auto& row : layout.rows) result.push_back(row.name);
  return result;
}

}  // namespace

TEST(WebsitesWidgetView, ViewSelection) {
  using B = WebsitesWidgetView::Body;
  // The sites are kept while the sign-in is dropped, which proves that being signed out wins over
  // having sites to show.
  auto signedOut = snapshotOf({site("a", Health::up)});
  signedOut.isSignedIn = false;
  const struct {
    const char* name;
    std::optional<WebsitesSnapshot> snapshot;
    bool updateRequired;
    B body;
    std::string title;
  } cases[] = {
      {"update first", snapshotOf({site("a", Health::up)}), true, B::updateRequired, "Update Vesk"},
      {"no file", std::nullopt, false, B::signedOut, "Websites"},
      {"signed out with sites", signedOut, false, B::signedOut, "Websites"},
      {"no sites", snapshotOf({}), false, B::noSites, "No websites yet"},
      {"sites", snapshotOf({site("a", Health::up)}), false, B::sites, ""},
  };
  for (const auto& c : cases) {
    const auto layout = WebsitesWidgetView::layout({kNow, c.snapshot}, WidgetFamily::medium, c.updateRequired, "en");
    EXPECT_EQ(layout.body, c.body) << c.name;
    EXPECT_EQ(layout.message.title, c.title) << c.name;
  }
  EXPECT_EQ(WebsitesWidgetView::layout({kNow, std::nullopt}, WidgetFamily::small, false, "en").message.description,
            "Sign in to Vesk to monitor websites");
}

TEST(WebsitesWidgetView, ProblemsFirstInTheirOwnOrderAndRowsByFamily) {
  // The input is mixed so that the result shows the ranking: down, slow, unknown, up. down1 stays
  // ahead of down2 because sites of equal health keep their order. The summary counts the two down
  // and the slow one, but not the unknown.
  const auto sorted = WebsitesWidgetView::layout(
      {kNow, snapshotOf({site("up", Health::up), site("down1", Health::down), site("unknown", Health::unknown),
                         site("slow", Health::slow), site("down2", Health::down)})},
      WidgetFamily::large, false, "en");
  EXPECT_EQ(names(sorted), (std::vector<std::string>{"down1", "down2", "slow", "unknown", "up"}));
  EXPECT_EQ(sorted.summary, "3 with a problem");
  EXPECT_TRUE(sorted.hasProblems);

  // Twelve sites exceed the ten rows of the large family and leave two over. Four fit the medium
  // one exactly, so there is no "more" text, and exceed the small one's three by one.
  std::vector<WebsitesSnapshot::Site> twelve, four;
  for (int i = 0; i < 12; ++i) twelve.push_back(site("s" + std::to_string(i), Health::up));
  for (int i = 0; i < 4; ++i) four.push_back(site("s" + std::to_string(i), Health::up));
  const struct {
    std::vector<WebsitesSnapshot::Site> sites;
    WidgetFamily family;
    std::size_t rows;
    std::optional<std::string> more;
  } cases[] = {
      {twelve, WidgetFamily::large, 10, "+2 more"},
      {four, WidgetFamily::medium, 4, std::nullopt},
      {four, WidgetFamily::small, 3, "+1 more"},
  };
  for (const auto& c : cases) {
    const auto layout = WebsitesWidgetView::layout({kNow, snapshotOf(c.sites)}, c.family, false, "en");
    EXPECT_EQ(layout.rows.size(), c.rows);
    EXPECT_EQ(layout.more, c.more);
    // The summary counts all the sites, including those that got no row.
    EXPECT_EQ(layout.summary, "All " + std::to_string(c.sites.size()) + " up");
  }
}

TEST(WebsitesWidgetView, StaleAfterHalfAnHour) {
  // Exactly 1,800 seconds still counts as fresh; one second more makes the snapshot stale and dims
  // it.
  const auto fresh = WebsitesWidgetView::layout({kNow, snapshotOf({site("a", Health::up)}, 1800)}, WidgetFamily::small, false, "en");
  EXPECT_FALSE(fresh.stale);
  EXPECT_EQ(fresh.opacity, 1);
  const auto stale = WebsitesWidgetView::layout({kNow, snapshotOf({site("a", Health::up)}, 1801)}, WidgetFamily::small, false, "en");
  EXPECT_TRUE(stale.stale);
  EXPECT_EQ(stale.opacity, 0.55);
}

TEST(WebsitesWidgetView, RowDetailAndUptime) {
  auto certificate = site("cert", Health::up);
  certificate.latencyMs = 84;
  // 121 hours are five full days and an hour, which reads as "5 d" in the wide row.
  certificate.certificateExpiry = kNow + std::chrono::hours(24 * 5 + 1);
  auto down = site("down", Health::down);
  down.failedStatusCode = 502;
  auto full = site("full", Health::up);
  // Two values on either side of a rounding step: 99.96% rounds up to "100%", without a decimal,
  // and 99.94% down to "99.9%". Cutting the digits off would give 99.9 for both.
  full.uptimeDay = 0.9996;
  auto partial = site("partial", Health::up);
  partial.uptimeDay = 0.9994;
  const auto unknown = site("unknown", Health::unknown);

  EXPECT_EQ(SiteRow::content(certificate, kNow, true, "en").detail, "84 ms");
  // Searches for a part of the text, because the wide row may put more beside the days left. The
  // compact row above shows the latency alone.
  EXPECT_NE(SiteRow::content(certificate, kNow, false, "en").detail.find("5 d"), std::string::npos);
  // The failed status code is shown as an alert in both widths.
  for (bool compact : {true, false}) {
    const auto row = SiteRow::content(down, kNow, compact, "en");
    EXPECT_EQ(row.detail, "HTTP 502");
    EXPECT_TRUE(row.detailIsAlert);
  }
  EXPECT_EQ(SiteRow::content(full, kNow, false, "en").uptime, "100%");
  EXPECT_EQ(SiteRow::content(partial, kNow, false, "en").uptime, "99.9%");
  EXPECT_FALSE(SiteRow::content(partial, kNow, true, "en").uptime);
  // A site without a measured uptime shows none, even in the wide row that has room for it.
  EXPECT_FALSE(SiteRow::content(certificate, kNow, false, "en").uptime);
  // With no latency and no error to report, an en dash fills the place.
  EXPECT_EQ(SiteRow::content(unknown, kNow, true, "en").detail, "\u2013");

  const auto allUnknown = WebsitesWidgetView::layout({kNow, snapshotOf({unknown, site("u2", Health::unknown)})},
                                                     WidgetFamily::medium, false, "en");
  // Unknown health sorts ahead of the sites that are up but is not a problem by itself.
  EXPECT_FALSE(allUnknown.hasProblems);
  EXPECT_EQ(allUnknown.summary, "All 2 up");
}

TEST(WebsitesTimelineProvider, OneEntryAndANewTimelineHalfAnHourLater) {
  ManualClock clock;
  const auto none = WebsitesTimelineProvider::getTimeline(clock, [] { return std::optional<WebsitesSnapshot>(); });
  ASSERT_EQ(none.entries.size(), 1u);
  EXPECT_FALSE(none.entries[0].snapshot);
  // The next timeline is due after 1,800 seconds, the same age up to which a snapshot counts as
  // fresh.
  EXPECT_EQ(none.policy, ReloadPolicy::after(clock.now() + std::chrono::seconds(1800)));
  const auto stored = snapshotOf({site("a", Health::up)});
  auto load = [&] { return std::optional<WebsitesSnapshot>(stored); };
  EXPECT_EQ(WebsitesTimelineProvider::snapshot(true, clock.now(), load).snapshot, WebsitesTimelineProvider::preview());
  EXPECT_EQ(WebsitesTimelineProvider::snapshot(false, clock.now(), load).snapshot, stored);
  // A snapshot falls back to the sample when the loader has nothing, while the timeline above
  // keeps its entry empty.
  EXPECT_EQ(WebsitesTimelineProvider::snapshot(false, clock.now(), [] { return std::optional<WebsitesSnapshot>(); }).snapshot,
            WebsitesTimelineProvider::preview());
  EXPECT_EQ(WebsitesTimelineProvider::preview().sites.size(), 3u);
}
