/*
 * Drives a WebsiteMonitor by hand against a fake cloud, a manual clock, recorded alerts and a
 * temporary home. Statuses flow from the cloud through refresh() into the site list, the states,
 * the stored defaults and the widget snapshot, and a reload follows a save when the visible
 * content changed. Edits run the other way: the local list changes first, then a sync sends it,
 * and some edits ask for early polls. The monitor reads its stored list and interval while it is
 * constructed, so a test must store them before it calls make().
 */
#include "App/Websites/WebsiteMonitor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"
#include "tests/support/FakeWebsiteCloud.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;
using Health = SiteState::Health;

namespace {

// Records what the monitor delivers without consulting `enabled`, so the recorded list shows the
// monitor's own decisions and not the switch's.
class RecordingAlerts final : public AlertDelivering {
 public:
  struct Delivery {
    SiteAlert::Message message;
    std::string url;
    std::string identifier;
  };
  bool enabled = true;
  bool authorizationAsked = false;
  std::vector<Delivery> deliveries;

  bool desktopEnabled() const override { return enabled; }
  void requestAuthorization() override { authorizationAsked = true; }
  void deliver(const SiteAlert::Message& message, const WebAddress& url, const std::string& identifier) override {
    deliveries.push_back({message, url.text(), identifier});
  }
};

// Each call draws a new id, so two sites with one address still count as different entries. The
// address must parse because the result is dereferenced; tests that need an unusable address build
// a cloud status directly.
MonitoredSite site(const char* name, const char* url, bool enabled = true) {
  return {Uuid::random(), name, *WebAddress::parse(url), std::nullopt, enabled};
}

// The date is fixed, so two calls with the same arguments compare equal, and tests use that to
// check a stored state. The status code is 200 even for a down site, which keeps the health apart
// from the last result.
SiteState checked(Health health, std::optional<double> latency = 0.2) {
  return {std::move(health), SiteProbeResult{Dates::fromSecondsSince2001(787000000), 200, latency, std::nullopt}};
}

// The monitor holds on to the other members, so it is declared last and therefore destroyed first.
struct Fixture {
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  ManualScheduler scheduler;
  test::FakeWebsiteCloud cloud;
  RecordingAlerts alerts;
  std::vector<WebsitesSnapshot> reloads;
  bool failSave = false;
  std::unique_ptr<WebsiteMonitor> monitor;

  // Marks the account as fetched at the current manual time, so a loop that starts right away has
  // no reason to fetch it again.
  Fixture() {
    cloud.now = [this] { return scheduler.clock().continuous(); };
    cloud.refreshedAt = scheduler.clock().continuous();
  }

  // Builds the monitor from whatever the defaults hold now. A second call replaces the first
  // monitor, and references to the old one must not be used afterwards.
  WebsiteMonitor& make() {
    monitor = std::make_unique<WebsiteMonitor>(WebsiteMonitor::Dependencies{
        cloud, alerts, defaults, scheduler, [] { return std::string("en"); },
        [this](const WebsitesSnapshot& snapshot) {
          // Throws before the store is touched, so the file keeps the last snapshot that was
          // saved.
          if (failSave) throw std::runtime_error("disk full");
          WebsitesSnapshotStore::save(snapshot);
        },
        [this] { reloads.push_back(*WebsitesSnapshotStore::load()); }, true});
    // The reload callback reads the snapshot back from disk and dereferences it, so it relies on
    // the save having come first. Each recorded reload is thus what a widget would find at that
    // moment.
    return *monitor;
  }

  void storeSites(const std::vector<MonitoredSite>& sites) { defaults.set(WebsiteMonitor::kSitesKey, nlohmann::json(sites)); }

  // The outer optional tells whether the callback ran, the inner one whether the input was
  // refused; nullopt from this helper means accepted. The callback writes to a local variable, so
  // the cloud has to answer within the call. The test that holds answers back calls the monitor
  // directly for this reason.
  std::optional<SiteInputError> add(const std::string& name, const std::string& address, const std::string& keyword = "") {
    std::optional<std::optional<SiteInputError>> answer;
    monitor->add(name, address, keyword, [&](std::optional<SiteInputError> error) { answer = error; });
    EXPECT_TRUE(answer) << "add did not answer";
    return answer.value_or(std::nullopt);
  }
  std::optional<SiteInputError> update(const MonitoredSite& target, const std::string& name, const std::string& address,
                                       const std::string& keyword = "") {
    std::optional<std::optional<SiteInputError>> answer;
    monitor->update(target, name, address, keyword, [&](std::optional<SiteInputError> error) { answer = error; });
    EXPECT_TRUE(answer) << "update did not answer";
    return answer.value_or(std::nullopt);
  }
};

}  // namespace

TEST(WebsiteMonitor, ConstructionReadsTheStoredListAndInterval) {
  struct Case {
    std::optional<nlohmann::json> interval;
    std::int64_t expected;
  };
  // 6 and 31 fall back to 5 although they lie close to usable values, so a stored interval is
  // neither clamped nor rounded. A number stored as a string counts as unreadable too.
  for (const Case& test : {Case{std::nullopt, 5}, Case{0, 5}, Case{6, 5}, Case{31, 5}, Case{45, 5}, Case{15, 15},
                           Case{1, 1}, Case{"15", 5}}) {
    Fixture f;
    if (test.interval) f.defaults.set(WebsiteMonitor::kIntervalKey, *test.interval);
    EXPECT_EQ(f.make().intervalMinutes(), test.expected) << (test.interval ? test.interval->dump() : "absent");
  }
  const auto kept = site("Shop", "https://shop.example");
  // The last list holds one good site and one bad entry. It is rejected as a whole, so a partly
  // readable list never loads as a shorter one.
  for (const nlohmann::json& stored : {nlohmann::json("not a list"), nlohmann::json::array({{{"id", "x"}}}),
                                       nlohmann::json::array({nlohmann::json(kept), 5})}) {
    Fixture f;
    f.defaults.set(WebsiteMonitor::kSitesKey, stored);
    EXPECT_TRUE(f.make().sites().empty()) << stored.dump();
    EXPECT_EQ(f.defaults.value(WebsiteMonitor::kSitesKey), stored) << "an unreadable list is left until the next save";
  }
  Fixture f;
  f.storeSites({kept});
  EXPECT_EQ(f.make().sites(), std::vector{kept});
}

TEST(WebsiteMonitor, PollsRaiseOneAlertPerRealChange) {
  Fixture f;
  const auto shop = site("Shop", "https://shop.example");
  const auto blog = site("", "https://blog.example");
  f.storeSites({shop, blog});
  auto& monitor = f.make();

  struct Step {
    Health shop;
    Health blog;
    std::vector<std::string> titles;
  };
  // Only a move between down and up or slow raises an alert. Going from 503 to a timeout stays
  // down and is silent, and slow counts as back up. Unknown on either side is silent: the blog is
  // down in step 4, unknown in step 5 and up in step 6, and no recovery is announced because each
  // poll is compared with the one just before it.
  const Step steps[] = {
      {Health::up(), Health::unknown(), {}},
      {Health::down(SiteProblem::httpStatus(503)), Health::down(SiteProblem::timeout()), {"Shop is down"}},
      {Health::down(SiteProblem::timeout()), Health::up(), {"blog.example is back up"}},
      {Health::slow(), Health::up(), {"Shop is back up"}},
      {Health::up(), Health::down(SiteProblem::keywordMissing()), {"blog.example is down"}},
      {Health::unknown(), Health::unknown(), {}},
      {Health::down(SiteProblem::timeout()), Health::up(), {}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    f.cloud.remote = {test::FakeWebsiteCloud::status(shop, checked(steps[i].shop)),
                      test::FakeWebsiteCloud::status(blog, checked(steps[i].blog))};
    f.alerts.deliveries.clear();
    monitor.refresh();
    std::vector<std::string> titles;
    for (const auto& delivery : f.alerts.deliveries) titles.push_back(delivery.message.title);
    EXPECT_EQ(titles, steps[i].titles) << "step " << i;
  }
  // The down alert of step 1 carried the problem, the site's address and a fresh identifier.
  f.cloud.remote = {test::FakeWebsiteCloud::status(shop, checked(Health::down(SiteProblem::httpStatus(502)))),
                    test::FakeWebsiteCloud::status(blog, checked(Health::up()))};
  // Replaces the 502 set just above, so this refresh brings the shop back up from the timeout of
  // the last step. Its recovery alert is cleared below, and the loop starts from a known healthy
  // state.
  f.cloud.remote[0].state.health = Health::up();
  monitor.refresh();
  f.alerts.deliveries.clear();
  // Two rounds of down and up give four alerts, with the down alerts at indexes 0 and 2. Same site
  // and same problem, yet their identifiers must differ; only the prefix with the site's id is
  // shared.
  for (int i = 0; i < 2; ++i) {
    f.cloud.remote[0].state = checked(Health::down(SiteProblem::httpStatus(502)));
    monitor.refresh();
    f.cloud.remote[0].state = checked(Health::up());
    monitor.refresh();
  }
  ASSERT_EQ(f.alerts.deliveries.size(), 4u);
  EXPECT_EQ(f.alerts.deliveries[0].message.body, "The server answered HTTP 502");
  EXPECT_EQ(f.alerts.deliveries[0].url, "https://shop.example");
  EXPECT_EQ(f.alerts.deliveries[0].identifier.rfind("website-" + shop.id.text() + "-", 0), 0u);
  EXPECT_NE(f.alerts.deliveries[0].identifier, f.alerts.deliveries[2].identifier);
}

TEST(WebsiteMonitor, StatusListsBecomeTheListAndTheWidgetSnapshot) {
  Fixture f;
  auto& monitor = f.make();
  auto shop = site("  Shop ", "https://shop.example");
  auto off = site("Off", "https://off.example", false);
  auto down = site("Down", "https://down.example");
  // An address the monitor cannot turn into a site. Its entry is missing from the list while its
  // state is still kept under its id.
  test::FakeWebsiteCloud::Status ftp{Uuid::random(), "ftp://files.example", std::nullopt, checked(Health::up())};
  SiteState shopState = checked(Health::up(), 0.1234);
  shopState.lastResult->certificateExpiry = f.scheduler.clock().now() + 10 * 24h;
  f.cloud.remote = {test::FakeWebsiteCloud::status(shop, shopState), ftp,
                    test::FakeWebsiteCloud::status(off, checked(Health::up())),
                    test::FakeWebsiteCloud::status(down, checked(Health::down(SiteProblem::httpStatus(503)))),
                    // A repeated id: its first entry counts.
                    test::FakeWebsiteCloud::status(down, checked(Health::up()))};
  monitor.refresh();

  // The list keeps the service's order and the name with its spaces; trimming happens only for the
  // snapshot, which shows "Shop". The second entry for the same id adds no site and does not
  // overwrite the first state.
  EXPECT_EQ(monitor.sites(), (std::vector{shop, off, down}));
  EXPECT_EQ(monitor.states().at(ftp.id), checked(Health::up()));
  EXPECT_EQ(monitor.state(down).health, Health::down(SiteProblem::httpStatus(503)));
  EXPECT_EQ(f.defaults.value(WebsiteMonitor::kSitesKey), nlohmann::json(monitor.sites()));

  auto snapshot = WebsitesSnapshotStore::load();
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->isSignedIn);
  // Four distinct ids were sent, but the disabled site and the one with the unusable address stay
  // out, which leaves the shop and the failing site.
  ASSERT_EQ(snapshot->sites.size(), 2u);
  EXPECT_EQ(snapshot->sites[0].name, "Shop");
  // 0.1234 s is 123.4 ms and is stored as the whole number 123.
  EXPECT_EQ(snapshot->sites[0].latencyMs, 123);
  EXPECT_EQ(snapshot->sites[0].certificateExpiry, shopState.lastResult->certificateExpiry);
  EXPECT_EQ(snapshot->sites[0].checkedAt, shopState.lastResult->date);
  EXPECT_EQ(snapshot->sites[1].health, WebsitesSnapshot::Health::down);
  // The code comes from the problem in the health; the last result of this state says 200.
  EXPECT_EQ(snapshot->sites[1].failedStatusCode, 503);

  // An empty answer is a valid list, not a failure, so it clears the sites, the states and the
  // snapshot.
  f.cloud.remote.clear();
  monitor.refresh();
  EXPECT_TRUE(monitor.sites().empty());
  EXPECT_TRUE(monitor.states().empty());
  EXPECT_TRUE(WebsitesSnapshotStore::load()->sites.empty());
}

TEST(WebsiteMonitor, WidgetReloadsOnlyWhenWhatItShowsChanges) {
  Fixture f;
  auto& monitor = f.make();
  auto shop = site("Shop", "https://shop.example");
  auto poll = [&](SiteState state) {
    f.cloud.remote = {test::FakeWebsiteCloud::status(shop, std::move(state))};
    monitor.refresh();
  };
  const auto now = f.scheduler.clock().now();
  SiteState base = checked(Health::up(), 0.1);
  // The extra hour keeps the count at full days, here 31. Later the certificate drops to 29 days,
  // and that step alone causes a reload although health and code stay the same.
  base.lastResult->certificateExpiry = now + 31 * 24h + 1h;

  poll(base);
  EXPECT_EQ(f.reloads.size(), 1u) << "the first publication reloads";
  SiteState faster = base;
  faster.lastResult->latency = 0.3;
  faster.lastResult->date += 60s;
  poll(faster);
  EXPECT_EQ(f.reloads.size(), 1u);
  EXPECT_EQ(WebsitesSnapshotStore::load()->sites[0].latencyMs, 300) << "the file is still rewritten";
  SiteState soon = faster;
  soon.lastResult->certificateExpiry = now + 29 * 24h + 1h;
  poll(soon);
  EXPECT_EQ(f.reloads.size(), 2u);
  // Up to 500 is one change and 500 to 502 another: both are down, but the code is part of what
  // the widget shows, so the count goes from 2 to 4.
  poll(checked(Health::down(SiteProblem::httpStatus(500))));
  poll(checked(Health::down(SiteProblem::httpStatus(502))));
  EXPECT_EQ(f.reloads.size(), 4u);

  // The save throws inside refresh() and the poll still returns normally, so the monitor has to
  // contain the exception. The next poll reports 502 again, which equals the snapshot on disk.
  // Comparing with the unsaved one would give a needless reload.
  f.failSave = true;
  poll(checked(Health::up()));
  EXPECT_EQ(f.reloads.size(), 4u) << "a failed save requests no reload";
  f.failSave = false;
  poll(checked(Health::down(SiteProblem::httpStatus(502))));
  EXPECT_EQ(f.reloads.size(), 4u) << "compared with the last snapshot that was saved";

  f.cloud.signedIn = false;
  // Forgetting the account empties the list in memory, in the defaults and in the snapshot. The
  // defaults then hold an empty array, not a missing key.
  monitor.forgetAccount();
  ASSERT_EQ(f.reloads.size(), 5u);
  EXPECT_FALSE(f.reloads.back().isSignedIn);
  EXPECT_TRUE(f.reloads.back().sites.empty());
  EXPECT_TRUE(monitor.sites().empty());
  EXPECT_EQ(f.defaults.value(WebsiteMonitor::kSitesKey), nlohmann::json::array());
}

// A 401 signs the user out everywhere at once: the widget's snapshot says so right away, with
// one reload, and a later forgetAccount() of the same sign-out adds none.
TEST(WebsiteMonitor, ASignOutPublishesTheSignedOutSnapshotAtOnce) {
  Fixture f;
  auto& monitor = f.make();
  f.cloud.remote = {test::FakeWebsiteCloud::status(site("Shop", "https://shop.example"), checked(Health::up()))};
  monitor.refresh();
  ASSERT_TRUE(WebsitesSnapshotStore::load()->isSignedIn);
  ASSERT_EQ(f.reloads.size(), 1u);

  f.cloud.signOut();
  // The publication arrives through the event loop, so the test waits for it rather than reading
  // the count directly after signOut().
  ASSERT_TRUE(test::waitUntil([&] { return f.reloads.size() == 2; }));
  EXPECT_FALSE(f.reloads.back().isSignedIn);
  EXPECT_FALSE(WebsitesSnapshotStore::load()->isSignedIn);

  monitor.forgetAccount();
  test::processEvents();
  EXPECT_EQ(f.reloads.size(), 3u) << "forgetting the sites is a change the widget shows";
  f.cloud.signOut();
  // Lets queued work run before counting; without this an extra publication could still be pending
  // and the check would pass too early.
  test::processEvents();
  EXPECT_EQ(f.reloads.size(), 3u) << "no second publication of the same state";
}

TEST(WebsiteMonitor, SignedOutPollsSendNothing) {
  Fixture f;
  auto& monitor = f.make();
  f.cloud.signedIn = false;
  // With this failure armed, a request that did go out would also leave an error behind, so the
  // empty lastError() backs up the empty call list.
  f.cloud.statusFailure = test::FakeWebsiteCloud::failure("offline");
  monitor.refresh();
  EXPECT_TRUE(f.cloud.calls.empty());
  EXPECT_FALSE(monitor.lastError());
}

TEST(WebsiteMonitor, FailuresGoToTheAccountAndLastErrorUntilASuccess) {
  Fixture f;
  auto& monitor = f.make();
  f.cloud.statusFailure = test::FakeWebsiteCloud::failure("The server is unavailable.");
  monitor.refresh();
  EXPECT_EQ(monitor.lastError(), "The server is unavailable.");
  EXPECT_EQ(f.cloud.handled, std::vector<std::string>{"The server is unavailable."});
  f.cloud.statusFailure.reset();
  monitor.refresh();
  EXPECT_FALSE(monitor.lastError());

  // No history is set up for this site, so the request fails. The callback still runs, with
  // nullopt, and the reason goes to lastError(). The uptime requests made by the loop differ:
  // their failures are not passed to the account.
  const auto gone = site("Gone", "https://gone.example");
  std::optional<std::optional<SiteHistorySummary>> summary;
  monitor.historySummary(gone, [&](std::optional<SiteHistorySummary> answer) { summary = answer; });
  ASSERT_TRUE(summary);
  EXPECT_FALSE(*summary);
  EXPECT_EQ(monitor.lastError(), "no history");
}

TEST(WebsiteMonitor, LoopPollsAtOnceThenEverySixtySecondsAndGatesTheRefreshes) {
  Fixture f;
  auto shop = site("Shop", "https://shop.example");
  auto off = site("Off", "https://off.example", false);
  auto broken = site("Broken", "https://broken.example");
  f.storeSites({shop, off, broken});
  f.cloud.remote = {test::FakeWebsiteCloud::status(shop, checked(Health::up())),
                    test::FakeWebsiteCloud::status(off, checked(Health::up())),
                    test::FakeWebsiteCloud::status(broken, checked(Health::up()))};
  // The disabled site has a history on purpose, so its value would turn up in uptimeDay() if it
  // were asked. The third site has none, and its failed request must not disturb the shop's value.
  f.cloud.histories[shop.id] = SiteHistorySummary{.uptimeDay = 0.995};
  f.cloud.histories[off.id] = SiteHistorySummary{.uptimeDay = 0.5};
  auto& monitor = f.make();

  // The second start() must not add a second loop, or every call in the first pass would appear
  // twice.
  monitor.start();
  monitor.start();
  const std::vector<std::string> firstPass = {"statuses", "history " + shop.id.text(), "history " + broken.id.text()};
  EXPECT_EQ(f.cloud.calls, firstPass) << "one loop; the account was fetched just now; the disabled site is not asked";
  EXPECT_EQ(monitor.uptimeDay(), (std::map<Uuid, double>{{shop.id, 0.995}}));
  EXPECT_EQ(WebsitesSnapshotStore::load()->sites[0].uptimeDay, 0.995);
  EXPECT_EQ(f.cloud.handled, std::vector<std::string>{}) << "a failed uptime request is not reported";

  f.cloud.calls.clear();
  f.scheduler.advance(59s);
  EXPECT_TRUE(f.cloud.calls.empty());
  f.scheduler.advance(1s);
  EXPECT_EQ(f.cloud.calls, std::vector<std::string>{"statuses"});
  // Fourteen more steps of 60 s bring the total to 900 s. They are taken one at a time, as the
  // loop polls once a minute.
  for (int minute = 2; minute <= 15; ++minute) f.scheduler.advance(60s);
  EXPECT_EQ(f.cloud.calls.back(), "history " + broken.id.text()) << "both gates open after 900 s";
  EXPECT_NE(std::find(f.cloud.calls.begin(), f.cloud.calls.end(), "account"), f.cloud.calls.end());

  monitor.stop();
  f.cloud.calls.clear();
  f.scheduler.advance(600s);
  EXPECT_TRUE(f.cloud.calls.empty());
  monitor.start();
  // The history gate survives stop() and start(). Only 600 s have passed since the last round of
  // histories, so the new loop asks for statuses alone.
  EXPECT_EQ(f.cloud.calls, std::vector<std::string>{"statuses"}) << "a fresh loop polls at once";
}

TEST(WebsiteMonitor, AdoptionMergesLocalSitesOnceAndCapsThemAtThePlan) {
  struct Case {
    std::int64_t limit;
    std::size_t kept;
  };
  // The service's sites come first, then local ones whose address it lacks. Local B shares its
  // address with remote B and is dropped, which gives A, B, C, D. A plan of 3 cuts from the end,
  // so D goes and the service's own sites are the last to be lost.
  for (const Case& test : {Case{10, 4}, Case{3, 3}}) {
    Fixture f;
    auto remoteA = site("A", "https://a.example");
    auto remoteB = site("B", "https://b.example");
    auto localB = site("Local B", "https://b.example");
    auto localC = site("C", "https://c.example");
    auto localD = site("D", "https://d.example");
    f.storeSites({localC, localB, localD});
    f.cloud.account = WebsiteCloud::Plan{test.limit, 5};
    f.cloud.remote = {test::FakeWebsiteCloud::status(remoteA, checked(Health::up())),
                      test::FakeWebsiteCloud::status(remoteB, checked(Health::up()))};
    auto& monitor = f.make();
    monitor.adoptAccount();
    std::vector<MonitoredSite> expected = {remoteA, remoteB, localC, localD};
    expected.resize(test.kept);
    EXPECT_EQ(monitor.sites(), expected) << test.limit;
    ASSERT_EQ(f.cloud.syncs.size(), 1u);
    EXPECT_EQ(f.cloud.syncs[0].sites, expected);
    EXPECT_EQ(f.defaults.boolValue(WebsiteMonitor::kMigratedKey), true);
    EXPECT_TRUE(f.alerts.authorizationAsked);

    // Migrated: a second adoption takes the service's list as it is.
    f.cloud.remote = {test::FakeWebsiteCloud::status(remoteA, checked(Health::up()))};
    // Puts a local site back before the new monitor reads the defaults. It would be merged again
    // if the migration flag were not honoured.
    f.storeSites({localC});
    auto& again = f.make();
    again.adoptAccount();
    EXPECT_EQ(again.sites(), std::vector{remoteA});
  }
}

TEST(WebsiteMonitor, AdoptionSendsTheListWhenItsIdsDifferFromTheService) {
  // One local site, one remote site, migration not yet done, plan of 1: the cap keeps the remote
  // site, so the lists agree and nothing is sent.
  {
    Fixture f;
    auto remote = site("R", "https://r.example");
    f.storeSites({site("L", "https://l.example")});
    f.cloud.account = WebsiteCloud::Plan{1, 5};
    f.cloud.remote = {test::FakeWebsiteCloud::status(remote, checked(Health::down(SiteProblem::timeout())))};
    auto& monitor = f.make();
    monitor.adoptAccount();
    // The monitor started with only the local site, so the down state is the first one known for
    // the remote site. It is applied without an alert.
    EXPECT_TRUE(f.cloud.syncs.empty());
    EXPECT_EQ(monitor.state(remote).health, Health::down(SiteProblem::timeout()));
    EXPECT_TRUE(f.alerts.deliveries.empty());
  }
  // As many entries as the service has statuses, but not the same sites: the local site took the
  // place of a remote one whose address does not parse. Counting alone would apply the statuses
  // and drop the local site for good once the migration flag is set.
  {
    Fixture f;
    auto local = site("L", "https://l.example");
    f.storeSites({local});
    test::FakeWebsiteCloud::Status unparsable{Uuid::random(), "ftp://x.example", std::nullopt, checked(Health::up())};
    f.cloud.remote = {unparsable};
    auto& monitor = f.make();
    monitor.adoptAccount();
    ASSERT_EQ(f.cloud.syncs.size(), 1u);
    EXPECT_EQ(f.cloud.syncs[0].sites, std::vector{local});
    EXPECT_EQ(monitor.sites(), std::vector{local});
  }
}

// The migration flag may be set only after the service has answered. Were it set on a failure, the
// next adoption would take the service's list as it is and lose the local sites.
TEST(WebsiteMonitor, AdoptionWithoutAnAccountOrAnswerChangesNothing) {
  Fixture f;
  auto local = site("L", "https://l.example");
  f.storeSites({local});
  f.cloud.account.reset();
  auto& monitor = f.make();
  monitor.adoptAccount();
  EXPECT_TRUE(f.cloud.calls.empty());
  f.cloud.account = WebsiteCloud::Plan{10, 5};
  f.cloud.statusFailure = test::FakeWebsiteCloud::failure("down");
  monitor.adoptAccount();
  EXPECT_EQ(monitor.sites(), std::vector{local});
  EXPECT_FALSE(f.defaults.value(WebsiteMonitor::kMigratedKey));
  EXPECT_EQ(monitor.lastError(), "down");
}

TEST(WebsiteMonitor, AddingChecksInOrderAndCleansTheFields) {
  Fixture f;
  auto& monitor = f.make();
  f.cloud.signedIn = false;
  EXPECT_EQ(f.add("", "example.com"), SiteInputError::signedOut());
  EXPECT_EQ(SiteInputError::signedOut().message(), "Sign in to your Vesk account first.");
  f.cloud.signedIn = true;

  EXPECT_EQ(f.add("", "ftp://example.com"), SiteInputError::invalidURL());
  EXPECT_EQ(f.add("", ""), SiteInputError::invalidURL());
  EXPECT_EQ(f.add("", "exa mple.com"), SiteInputError::invalidURL());
  EXPECT_TRUE(monitor.sites().empty());
  EXPECT_TRUE(f.cloud.syncs.empty()) << "refused input sends nothing";

  // The name is trimmed before it is cut to 100 characters and the keyword is cut to 200. Neither
  // excess length counts as an input error.
  const std::string longName = std::string(140, 'n') + "e\u0301" + std::string(9, 'x');
  EXPECT_EQ(f.add("  " + longName + "  ", " example.com ", std::string(250, 'k')), std::nullopt);
  ASSERT_EQ(monitor.sites().size(), 1u);
  const auto added = monitor.sites()[0];
  EXPECT_EQ(added.name, std::string(100, 'n'));
  EXPECT_EQ(added.url.text(), "https://example.com");
  EXPECT_EQ(added.keyword, std::string(200, 'k'));
  EXPECT_TRUE(added.isEnabled);
  ASSERT_EQ(f.cloud.syncs.size(), 1u);
  EXPECT_EQ(f.cloud.syncs[0].sites, monitor.sites());

  // The duplicate check compares finished addresses, so "example.com" typed earlier collides with
  // its https form here.
  EXPECT_EQ(f.add("", "https://example.com"), SiteInputError::duplicate());
  // Fields of nothing but white space end up empty: the name becomes an empty string, the keyword
  // becomes absent.
  EXPECT_EQ(f.add("\t", "example.com/", " \n "), std::nullopt) << "a trailing slash makes another address";
  EXPECT_EQ(monitor.sites()[1].name, "");
  EXPECT_EQ(monitor.sites()[1].keyword, std::nullopt);

  // Two sites already fill this plan, so even an address that would be invalid is answered with
  // the limit. Without an account the limit is 0, not unlimited.
  f.cloud.account = WebsiteCloud::Plan{2, 5};
  EXPECT_EQ(f.add("", "ftp://third.example"), SiteInputError::tooMany(2)) << "the limit is checked first";
  EXPECT_EQ(SiteInputError::tooMany(10).message(), "Your plan allows 10 websites.");
  f.cloud.account.reset();
  EXPECT_EQ(f.add("", "third.example"), SiteInputError::tooMany(0));
}

TEST(WebsiteMonitor, EditsAskForEarlyPollsOnlyWhenTheAnswerMayChange) {
  Fixture f;
  auto& monitor = f.make();
  ASSERT_EQ(f.add("Shop", "shop.example"), std::nullopt);
  ASSERT_EQ(f.add("Blog", "blog.example"), std::nullopt);
  const auto shop = monitor.sites()[0];
  const auto blog = monitor.sites()[1];
  // Clears the calls first, so each count covers only its own span. start() is never called in
  // this test, so every status request after an advance comes from an edit.
  auto statusesWithin = [&](std::chrono::seconds span) {
    f.cloud.calls.clear();
    f.scheduler.advance(span);
    return std::count(f.cloud.calls.begin(), f.cloud.calls.end(), "statuses");
  };
  // The two adds each asked for polls at 3 s and 3 + 7 s.
  EXPECT_EQ(statusesWithin(2s), 0);
  EXPECT_EQ(statusesWithin(1s), 2);
  EXPECT_EQ(statusesWithin(6s), 0);
  EXPECT_EQ(statusesWithin(1s), 2);
  EXPECT_EQ(statusesWithin(60s), 0);

  // Relies on the two adds having reached the fake cloud, whose list holds the shop at index 0.
  f.cloud.remote[0].state = checked(Health::up());
  monitor.refresh();
  ASSERT_EQ(f.update(shop, "Shop 2", "https://shop.example"), std::nullopt);
  EXPECT_EQ(monitor.sites()[0].name, "Shop 2");
  EXPECT_EQ(monitor.state(shop), checked(Health::up())) << "same address keeps its state";
  EXPECT_EQ(statusesWithin(20s), 0);

  EXPECT_EQ(f.update(shop, "", "blog.example"), SiteInputError::duplicate());
  ASSERT_EQ(f.update(shop, "", "shop.example/health"), std::nullopt);
  // `shop` is a copy with the old address, so the state is looked up by id. The old result is
  // dropped because it belongs to another address.
  EXPECT_EQ(monitor.state(shop), SiteState{}) << "a new address shows as unknown";
  EXPECT_EQ(statusesWithin(3s), 1);
  EXPECT_EQ(statusesWithin(7s), 1);

  // Switching off is sent to the service but needs no early answer; switching on does, and polls
  // at 3 s and 10 s like an add.
  monitor.setEnabled(false, blog);
  EXPECT_FALSE(f.cloud.syncs.back().sites[1].isEnabled);
  EXPECT_EQ(statusesWithin(20s), 0);
  monitor.setEnabled(true, blog);
  EXPECT_EQ(statusesWithin(3s), 1);
  EXPECT_EQ(statusesWithin(7s), 1);

  monitor.remove(shop);
  EXPECT_EQ(monitor.sites(), std::vector{monitor.sites()[0]});
  EXPECT_EQ(f.cloud.syncs.back().sites.size(), 1u);
  EXPECT_EQ(statusesWithin(20s), 0);
  const auto syncsBefore = f.cloud.syncs.size();
  // An update of an unknown id reports no error and sends nothing, so nullopt alone does not prove
  // that something changed.
  EXPECT_EQ(f.update(shop, "again", "again.example"), std::nullopt) << "a removed site answers nothing";
  EXPECT_EQ(f.cloud.syncs.size(), syncsBefore);

  // Early polls after the monitor is gone do nothing.
  monitor.setEnabled(true, blog);
  f.monitor.reset();
  f.cloud.calls.clear();
  f.scheduler.advance(20s);
  EXPECT_TRUE(f.cloud.calls.empty());
}

TEST(WebsiteMonitor, TheIntervalIsStoredAndSentRaisedToThePlan) {
  struct Case {
    std::int64_t chosen;
    std::int64_t planMinimum;
    std::int64_t sent;
  };
  // The user's choice is stored unchanged and only the value sent is raised: 1 under a plan
  // minimum of 5 is stored as 1 and sent as 5. None of the chosen values is the default 5, since
  // setting the current value sends nothing.
  for (const Case& test : {Case{1, 5, 5}, Case{15, 5, 15}, Case{15, 30, 30}}) {
    Fixture f;
    auto& monitor = f.make();
    f.cloud.account = WebsiteCloud::Plan{10, test.planMinimum};
    monitor.setIntervalMinutes(test.chosen);
    EXPECT_EQ(f.defaults.integerValue(WebsiteMonitor::kIntervalKey), test.chosen);
    ASSERT_EQ(f.cloud.syncs.size(), 1u);
    EXPECT_EQ(f.cloud.syncs[0].intervalMinutes, test.sent);
    monitor.setIntervalMinutes(test.chosen);
    EXPECT_EQ(f.cloud.syncs.size(), 1u) << "the same value sends nothing";
  }
  // Without a plan the lowest interval sent is 5.
  EXPECT_EQ(WebsiteMonitor::syncedInterval(1, std::nullopt), 5);
}

TEST(WebsiteMonitor, AFailedSyncKeepsTheLocalEdit) {
  Fixture f;
  auto& monitor = f.make();
  f.cloud.syncFailure = test::FakeWebsiteCloud::failure("Service unavailable");
  // The answer only covers the input, so add() reports success although the sync failed. The
  // failure shows in lastError(), and the syncing flag must be cleared on this path too.
  EXPECT_EQ(f.add("", "shop.example"), std::nullopt);
  EXPECT_EQ(monitor.sites().size(), 1u);
  EXPECT_EQ(monitor.lastError(), "Service unavailable");
  EXPECT_FALSE(monitor.isSyncing());
  EXPECT_EQ(f.defaults.value(WebsiteMonitor::kSitesKey), nlohmann::json(monitor.sites()));
}

TEST(WebsiteMonitor, TheEditShowsBeforeTheServiceAnswers) {
  Fixture f;
  auto& monitor = f.make();
  f.cloud.holding = true;
  bool answered = false;
  // The answer waits for the sync while the list does not, so a view can draw the new site at once
  // and show progress until release().
  monitor.add("", "shop.example", "", [&](std::optional<SiteInputError>) { answered = true; });
  EXPECT_EQ(monitor.sites().size(), 1u);
  EXPECT_TRUE(monitor.isSyncing());
  EXPECT_FALSE(answered);
  f.cloud.release();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(monitor.isSyncing());
}

// The views hand back the entry of `sites()` they drew, which the edit itself replaces.
TEST(WebsiteMonitor, EditsMayNameTheSiteByItsEntryInTheMonitorsList) {
  Fixture f;
  auto& monitor = f.make();
  ASSERT_EQ(f.add("Shop", "shop.example"), std::nullopt);
  ASSERT_EQ(f.add("Blog", "blog.example"), std::nullopt);
  for (auto& status : f.cloud.remote) status.state = checked(Health::up());
  monitor.refresh();
  const auto blog = monitor.sites()[1];

  // The argument refers into the list that this call changes, so the monitor has to take what it
  // needs from it, such as the id, before it replaces the entry.
  ASSERT_EQ(f.update(monitor.sites()[0], "Shop", "shop.example/new"), std::nullopt);
  EXPECT_EQ(monitor.sites()[0].url.text(), "https://shop.example/new");
  EXPECT_EQ(monitor.state(monitor.sites()[0]), SiteState{});
  EXPECT_EQ(monitor.state(blog), checked(Health::up())) << "only the edited site loses its state";

  monitor.setEnabled(false, monitor.sites()[1]);
  EXPECT_FALSE(monitor.sites()[1].isEnabled);

  // Once the first entry is erased, the same position holds the blog. An id read too late would
  // hit the wrong site, so the check below asks for the blog as the survivor.
  monitor.remove(monitor.sites()[0]);
  ASSERT_EQ(monitor.sites().size(), 1u);
  EXPECT_EQ(monitor.sites()[0].id, blog.id);
  EXPECT_EQ(f.cloud.syncs.back().sites.size(), 1u);
}
