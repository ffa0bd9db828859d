/*
 * Tests the adapter between the cloud account and the website model, then the website monitor on
 * top of it, against a test service with scripted routes. The base fixture signs in with an e-mail
 * code before a test starts; requests answer through callbacks, which the helpers turn into waits
 * on the event loop. The monitor tests add a service that remembers its sites and a notification
 * server on a private bus, so an edit or a poll can be followed to the wire, the alerts and
 * websites.json. The device token is kept in the Secret Service, so set-up and tear-down both
 * remove it.
 */
#include "App/Websites/AccountWebsiteCloud.h"

#include <gtest/gtest.h>

#include <QDBusPendingCallWatcher>

#include <mutex>
#include <nlohmann/json.hpp>

#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/CloudError.h"
#include "App/Websites/AlertNotifier.h"
#include "App/Websites/WebsiteMonitor.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"
#include "Platform/Dates.h"
#include "Platform/Defaults.h"
#include "PlatformUI/DesktopNotifications.h"
#include "tests/App/Cloud/CloudTestService.h"
#include "tests/PlatformUI/FakeNotificationServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SecretServiceSession.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::CloudTestService;
using Health = SiteState::Health;

// The plan test expects max_sites and min_interval_minutes from here, and the monitor test relies
// on the minimum of 2 lying below the default interval of 5.
constexpr const char* kMe =
    R"({"email":"ann@example.com","plan":"pro","max_sites":4,"min_interval_minutes":2,"allowed_channels":[],"history_days":30})";
// The device id comes back in the path of the DELETE request that signs out, so the route in the
// sign-out test must name the same id.
constexpr const char* kLogin =
    R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"Test Desk"},"token":"tok-sites-1"})";
// Upper case, as Uuid::text() gives it; the history route uses the same id in lower case.
constexpr const char* kShopID = "0B7E4C1A-2F3D-4E5F-8A9B-1C2D3E4F5A6B";
constexpr const char* kFtpID = "1C8F5D2B-3A4E-4F60-9B0C-2D3E4F5A6B7C";
// 2026-03-01T08:15:30Z
const auto kChecked = Dates::fromSecondsSince1970(1772352930);

nlohmann::json wireSite(const char* id, const char* url, const char* name = "", bool enabled = true) {
  return {{"id", id}, {"name", name}, {"url", url}, {"keyword", ""}, {"enabled", enabled}, {"interval_minutes", 5}};
}

// One entry of the status list; a site that is down answers 503.
nlohmann::json wireStatus(const nlohmann::json& site, const std::string& health) {
  // Any health other than "down" gets the same fields, so "up" and "unknown" both carry code 200
  // and an empty problem kind.
  const bool down = health == "down";
  return {{"site", site},
          {"health", health},
          {"last_checked_at", "2026-03-01T08:15:30Z"},
          {"last_status_code", down ? 503 : 200},
          {"last_latency_ms", 120},
          {"last_problem_kind", down ? "http_status" : ""},
          {"last_problem_detail", ""},
          {"last_certificate_expiry", nullptr}};
}

// The account signed in against the HTTPS test service, with a real Secret Service.
class SignedInAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    // This can end the set-up early with a skip. The account is then still null, which TearDown()
    // and the derived fixture allow for.
    VESK_REQUIRE_SECRET_SERVICE();
    test::qtApp();
    // The account below is given this same item, so a token left from an earlier run must be gone
    // before it is built.
    KeychainItem::deviceToken().remove();
    service.on("GET /api/v1/me", CloudTestService::json(200, kMe));
    service.on("POST /api/v1/auth/email/start", CloudTestService::json(200, R"({"attempt_id":"email-1"})"));
    service.on("POST /api/v1/auth/email/verify", CloudTestService::json(200, kLogin));
    account = std::make_unique<CloudAccount>(KeychainItem::deviceToken(), defaults, service.baseURL(), service.transport());
    cloud = std::make_unique<AccountWebsiteCloud>(*account, scheduler.clock());
    // Connected before the sign-in, so that its announcement is counted.
    QObject::connect(cloud.get(), &WebsiteCloud::accountChanged, [this] { ++accountChanges; });
    await([&](auto done) { account->requestEmailCode("ann@example.com", done); });
    await([&](auto done) { account->verifyEmailCode("123456", done); });
    ASSERT_TRUE(account->isSignedIn());
  }

  // GoogleTest calls this after a skipped or failed SetUp() too, when there may be no account to
  // stop.
  void TearDown() override {
    if (account) account->stop();
    KeychainItem::deviceToken().remove();
  }

  // Starts the operation and pumps events until its completion is called, for at most 30 seconds.
  // A failed ASSERT returns from this helper alone, so SetUp() checks the sign-in itself
  // afterwards.
  static void await(const std::function<void(std::function<void()>)>& operation) {
    bool finished = false;
    operation([&] { finished = true; });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 30s));
  }

  // Turns a request with a callback into a plain value: index 0 holds the result, index 1 the
  // failure. When nothing arrives in time the test is marked as failed and gets a "no answer"
  // failure, so the caller's index check stops it with a readable message. EXPECT is used because
  // ASSERT needs a function that returns void.
  template <class T>
  static WebsiteCloud::Answer<T> answer(const std::function<void(WebsiteCloud::Completion<T>)>& request) {
    std::optional<WebsiteCloud::Answer<T>> received;
    request([&](WebsiteCloud::Answer<T> value) { received = std::move(value); });
    EXPECT_TRUE(test::waitUntil([&] { return received.has_value(); }, 30s));
    return received.value_or(WebsiteCloud::Failure{"no answer", nullptr});
  }

  test::TempHome home;
  Defaults defaults{home.root() / "config/app.halvendrik.Vesk/defaults.json"};
  ManualScheduler scheduler;
  CloudTestService service;
  std::unique_ptr<CloudAccount> account;
  // Built on a reference to the account, so it is declared after it and destroyed before it.
  std::unique_ptr<AccountWebsiteCloud> cloud;
  int accountChanges = 0;
};

using AccountWebsiteCloudTest = SignedInAccount;

TEST_F(AccountWebsiteCloudTest, ThePlanAndTheSignInFollowTheAccount) {
  ASSERT_TRUE(cloud->plan());
  EXPECT_EQ(cloud->plan()->maxSites, 4);
  EXPECT_EQ(cloud->plan()->minIntervalMinutes, 2);
  EXPECT_TRUE(cloud->isSignedIn());
  EXPECT_GE(accountChanges, 1) << "the sign-in is announced";

  // How many times a change is announced is left open, so the sign-out is measured against the
  // count so far.
  const int before = accountChanges;
  service.on("DELETE /api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b", {204, {}, ""});
  await([&](auto done) { account->signOut(done); });
  EXPECT_FALSE(cloud->isSignedIn());
  EXPECT_EQ(cloud->plan(), std::nullopt);
  EXPECT_GT(accountChanges, before) << "the sign-out is announced";
}

TEST_F(AccountWebsiteCloudTest, TheAccountRefreshIsDatedOnTheContinuousClockWhenFirstSeen) {
  // The sign-in fetched the account: dated when the adapter first looks.
  const auto signedInAt = cloud->accountRefreshedAt();
  ASSERT_TRUE(signedInAt);
  // The manual clock has not moved since the sign-in, so the first look gives its present reading.
  EXPECT_EQ(*signedInAt, scheduler.clock().continuous());

  scheduler.manualClock().advance(600s);
  scheduler.manualClock().setNow(scheduler.clock().now() - 24h);  // the user turns the wall clock back
  // The continuous clock has moved on and the wall clock has gone back a day, yet the date holds:
  // it belongs to the fetch, not to the moment of asking.
  EXPECT_EQ(cloud->accountRefreshedAt(), signedInAt) << "nothing was fetched in between";

  scheduler.manualClock().advance(400s);
  await([&](auto done) { cloud->refreshAccount(done); });
  // A real fetch sets a new date, now after both advances (600 s and 400 s), and the turned-back
  // wall clock has no part in it.
  EXPECT_EQ(cloud->accountRefreshedAt(), scheduler.clock().continuous());
  EXPECT_EQ(service.routes().back(), "GET /api/v1/me");
}

TEST_F(AccountWebsiteCloudTest, StatusesSyncAndHistoryAreConvertedToTheWebsiteModel) {
  const auto shop = wireSite(kShopID, "https://shop.example/", "Shop");
  const auto ftp = wireSite(kFtpID, "ftp://files.example/");
  service.on("GET /api/v1/sites/status",
             CloudTestService::json(200, nlohmann::json::array({wireStatus(shop, "down"), wireStatus(ftp, "up")}).dump()));

  const auto statuses = answer<std::vector<WebsiteCloud::Status>>([&](auto done) { cloud->siteStatuses(done); });
  // The message after << is evaluated only when the check fails, so std::get<1> does not throw on
  // a good answer.
  ASSERT_EQ(statuses.index(), 0u) << std::get<1>(statuses).message;
  const auto& list = std::get<0>(statuses);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id.text(), kShopID);
  ASSERT_TRUE(list[0].site);
  EXPECT_EQ(list[0].site->name, "Shop");
  EXPECT_EQ(list[0].site->url.text(), "https://shop.example/");
  // The kind "http_status" and the code 503 from wireStatus() are joined into one problem value.
  EXPECT_EQ(list[0].state.health, Health::down(SiteProblem::httpStatus(503)));
  ASSERT_TRUE(list[0].state.lastResult);
  EXPECT_EQ(list[0].state.lastResult->date, kChecked);
  // A site the model cannot hold keeps its state under its id, with the address as sent.
  EXPECT_EQ(list[1].id.text(), kFtpID);
  EXPECT_EQ(list[1].site, std::nullopt);
  EXPECT_EQ(list[1].urlText, "ftp://files.example/");
  EXPECT_EQ(list[1].state.health, Health::up());

  // The sync sends every site with the given interval and answers the service's list, without
  // the addresses the model cannot hold.
  service.on("PUT /api/v1/sites/sync", CloudTestService::json(200, nlohmann::json::array({shop, ftp}).dump()));
  // Differs from the service's copy on purpose: disabled and with a keyword, where the service has
  // the site enabled and without one. That shows which side the synced list comes from.
  const MonitoredSite local{*Uuid::parse(kShopID), "Shop", *WebAddress::parse("https://shop.example/"), "Buy", false};
  const auto synced =
      answer<std::vector<MonitoredSite>>([&](auto done) { cloud->syncSites({local}, 15, done); });
  ASSERT_EQ(synced.index(), 0u) << std::get<1>(synced).message;
  ASSERT_EQ(std::get<0>(synced).size(), 1u);
  EXPECT_EQ(std::get<0>(synced)[0].id.text(), kShopID);
  EXPECT_TRUE(std::get<0>(synced)[0].isEnabled) << "the service's answer holds";
  const auto sent = nlohmann::json::parse(service.requests().back().body);
  // Compared as a whole, so an extra or missing field fails too. The interval is the 15 passed to
  // syncSites(), not the 5 that wireSite() writes.
  EXPECT_EQ(sent, nlohmann::json::array({{{"id", kShopID},
                                          {"name", "Shop"},
                                          {"url", "https://shop.example/"},
                                          {"keyword", "Buy"},
                                          {"enabled", false},
                                          {"interval_minutes", 15}}}));

  // The path carries the id in lower case, while the request bodies carry it in upper case.
  service.on("GET /api/v1/sites/0b7e4c1a-2f3d-4e5f-8a9b-1c2d3e4f5a6b/history",
             CloudTestService::json(200, R"({"uptime_24h":0.98,"latency_24h":[],"latency_7d_hourly":[],"incidents":[
                 {"started_at":"2026-03-01T08:00:00Z","reason":"HTTP 503"}]})"));
  const auto history = answer<SiteHistorySummary>([&](auto done) { cloud->history(*Uuid::parse(kShopID), done); });
  ASSERT_EQ(history.index(), 0u) << std::get<1>(history).message;
  EXPECT_EQ(std::get<0>(history).uptimeDay, 0.98);
  ASSERT_EQ(std::get<0>(history).incidents.size(), 1u);
}

TEST_F(AccountWebsiteCloudTest, FailuresCarryTheirMessageAndReachTheAccount) {
  struct Case {
    const char* name;
    CloudTestService::Response response;
    std::string message;
    bool signsOut;
  };
  // The unauthorised case has to come last: it ends the sign-in that the other cases need, and the
  // check after the loop starts from the signed-out state. The second case is a 200 whose entry
  // lacks its fields, which must count as a failure and not as an empty list.
  const std::vector<Case> cases = {
      {"server error", CloudTestService::json(500, "{}"), CloudError::server(500).description(), false},
      {"answer that does not decode", CloudTestService::json(200, R"([{"site":{}}])"),
       "The data couldn't be read because it isn't in the correct format.", false},
      {"unauthorised", CloudTestService::json(401, "{}"), CloudError::unauthorized().description(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.on("GET /api/v1/sites/status", c.response);
    const auto statuses = answer<std::vector<WebsiteCloud::Status>>([&](auto done) { cloud->siteStatuses(done); });
    ASSERT_EQ(statuses.index(), 1u);
    const auto& failure = std::get<1>(statuses);
    EXPECT_EQ(failure.message, c.message);
    cloud->handle(failure);
    // Once handle() has the failure, a 401 must have ended the sign-in, while the server error and
    // the unreadable answer must have left it alone.
    EXPECT_EQ(cloud->isSignedIn(), !c.signsOut);
  }
  // Signed out, the client fails before sending anything.
  const auto before = service.requests().size();
  const auto history = answer<SiteHistorySummary>([&](auto done) { cloud->history(*Uuid::parse(kShopID), done); });
  ASSERT_EQ(history.index(), 1u);
  EXPECT_EQ(std::get<1>(history).message, CloudError::signedOut().description());
  EXPECT_EQ(service.requests().size(), before);
}

// The service's site list as the monitor's tests drive it: a sync stores the list it is sent
// and answers it; the status list reports each stored site with the health the test set for
// its address (unknown until set).
class SiteService {
 public:
  // The handlers capture this, so the object has to live for as long as requests can arrive. They
  // share the lock with setHealth() and sites(), which the test calls.
  explicit SiteService(CloudTestService& service) {
    service.on("PUT /api/v1/sites/sync", [this](const test::LocalHttpServer::Request& request) {
      std::lock_guard guard(lock_);
      // Kept as sent, without any check, so sites() shows what the client put on the wire.
      sites_ = nlohmann::json::parse(request.body);
      return CloudTestService::json(200, sites_.dump());
    });
    service.on("GET /api/v1/sites/status", [this](const test::LocalHttpServer::Request&) {
      std::lock_guard guard(lock_);
      auto list = nlohmann::json::array();
      for (const auto& site : sites_) {
        const auto found = health_.find(site["url"].get<std::string>());
        list.push_back(wireStatus(site, found != health_.end() ? found->second : "unknown"));
      }
      return CloudTestService::json(200, list.dump());
    });
  }
  void setHealth(const std::string& url, std::string health) {
    std::lock_guard guard(lock_);
    health_[url] = std::move(health);
  }
  // Returns a copy made under the lock, so the caller can read it while requests go on.
  nlohmann::json sites() const {
    std::lock_guard guard(lock_);
    return sites_;
  }

 private:
  mutable std::mutex lock_;
  nlohmann::json sites_ = nlohmann::json::array();
  std::map<std::string, std::string> health_;
};

// Puts a real monitor on the signed-in account, with its alerts going to a fake notification
// server and its snapshots to the real store, so that tests can read both back.
class WebsiteMonitorOverServiceTest : public SignedInAccount {
 protected:
  void SetUp() override {
    SignedInAccount::SetUp();
    // A skip or a failed ASSERT in the base returns from the base's function only. Without this
    // check the code below would dereference a cloud that was never made.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(server.registered);
    monitor = std::make_unique<WebsiteMonitor>(WebsiteMonitor::Dependencies{
        *cloud, notifier, defaults, scheduler, [] { return std::string("en"); },
        [](const WebsitesSnapshot& snapshot) { WebsitesSnapshotStore::save(snapshot); }, [this] { ++widgetReloads; }});
  }

  void TearDown() override {
    // The monitor uses the cloud and the account, so it goes before the base stops the account.
    monitor.reset();
    SignedInAccount::TearDown();
  }

  // Runs a monitor operation and waits for it to finish.
  void run(const std::function<void(WebsiteMonitor::Done)>& operation) { await(operation); }
  // The outer optional tells whether an answer came, the inner one what it was, so an accepted
  // input (nullopt) still counts as an answer. The wait also covers the sync, because the tests
  // look at the service's list straight afterwards. On a timeout the result is an error, which
  // cannot pass for accepted input.
  std::optional<SiteInputError> edit(const std::function<void(WebsiteMonitor::InputAnswer)>& operation) {
    std::optional<std::optional<SiteInputError>> answer;
    operation([&](std::optional<SiteInputError> error) { answer = error; });
    EXPECT_TRUE(test::waitUntil([&] { return answer.has_value() && !monitor->isSyncing(); }, 30s));
    return answer.value_or(SiteInputError::signedOut());
  }

  // The order of these members matters: the server and the client each take their own connection
  // from the bus, the notifier needs the client, and the monitor needs the notifier.
  test::PrivateBus bus;
  test::FakeNotificationServer server{bus.connect()};
  DesktopNotifications notifications{bus.connect()};
  AlertNotifier notifier{defaults, notifications};
  SiteService sites{service};
  std::unique_ptr<WebsiteMonitor> monitor;
  int widgetReloads = 0;
};

TEST_F(WebsiteMonitorOverServiceTest, EditsReachTheServiceAndADownAndUpRaiseOneAlertEach) {
  ASSERT_EQ(edit([&](auto done) { monitor->add("Shop", "shop.example", "", done); }), std::nullopt);
  ASSERT_EQ(sites.sites().size(), 1u);
  // The typed "shop.example" has gained its scheme on the way, and this is the form setHealth()
  // must be given below.
  EXPECT_EQ(sites.sites()[0]["url"], "https://shop.example");
  EXPECT_EQ(sites.sites()[0]["name"], "Shop");
  EXPECT_EQ(sites.sites()[0]["interval_minutes"], 5) << "the default interval, above the plan's minimum";
  ASSERT_EQ(monitor->sites().size(), 1u);
  const auto id = monitor->sites()[0].id;
  EXPECT_EQ(sites.sites()[0]["id"], id.text());

  ASSERT_EQ(edit([&](auto done) { monitor->update(monitor->sites()[0], "Shop front", "shop.example", "Basket", done); }),
            std::nullopt);
  EXPECT_EQ(sites.sites()[0]["name"], "Shop front");
  EXPECT_EQ(sites.sites()[0]["keyword"], "Basket");

  run([&](auto done) { monitor->setEnabled(false, monitor->sites()[0], done); });
  EXPECT_EQ(sites.sites()[0]["enabled"], false);
  run([&](auto done) { monitor->setEnabled(true, monitor->sites()[0], done); });
  EXPECT_EQ(sites.sites()[0]["enabled"], true);

  // Up, down twice, up: one alert when it goes down and one when it is back.
  for (const char* health : {"up", "down", "down", "up", "up"}) {
    sites.setHealth("https://shop.example", health);
    run([&](auto done) { monitor->refresh(done); });
  }
  EXPECT_EQ(monitor->state(monitor->sites()[0]).health, Health::up());
  // Every alert was handed over during the refreshes; each call's watcher ends with its answer.
  ASSERT_TRUE(test::waitUntil([&] {
    return server.calls.size() >= 2 && notifications.findChildren<QDBusPendingCallWatcher*>().isEmpty();
  }));
  // The wait above is content with two or more calls; this is the check that refuses a third.
  ASSERT_EQ(server.calls.size(), 2u);
  // The code 503 is what wireStatus() sends for a site that is down, and the name is the one given
  // by the update, not the one the site was added with.
  const auto down = SiteAlert::down(SiteProblem::httpStatus(503)).message("Shop front", "en");
  const auto recovered = SiteAlert::recovered().message("Shop front", "en");
  EXPECT_EQ(server.calls[0].summary.toStdString(), down.title);
  EXPECT_EQ(server.calls[0].body.toStdString(), down.body);
  EXPECT_EQ(server.calls[1].summary.toStdString(), recovered.title);
  EXPECT_EQ(server.calls[1].replacesId, 0u) << "each alert is a notification of its own";

  // websites.json: dates in seconds since 2001-01-01 (the manual clock stands at 1 800 000 000 s
  // since 1970; the check was at 2026-03-01T08:15:30Z).
  const auto file = WebsitesSnapshotStore::fileURL();
  ASSERT_TRUE(file);
  const auto written = nlohmann::json::parse(test::readText(*file));
  // From 1970 to 2001 there are 978 307 200 s, so 1 800 000 000 becomes 821 692 800. In the same
  // way the check at 1 772 352 930 becomes the 794 045 730 below.
  EXPECT_EQ(written["date"], 821692800.0);
  EXPECT_EQ(written["isSignedIn"], true);
  ASSERT_EQ(written["sites"].size(), 1u);
  EXPECT_EQ(written["sites"][0]["checkedAt"], 794045730.0);
  EXPECT_EQ(written["sites"][0]["name"], "Shop front");
  EXPECT_GE(widgetReloads, 1);

  // Removing the last site must still send a sync with an empty array; otherwise the service would
  // keep the old entry.
  run([&](auto done) { monitor->remove(monitor->sites()[0], done); });
  EXPECT_EQ(sites.sites(), nlohmann::json::array());
  EXPECT_TRUE(monitor->sites().empty());
}

// A 401 on a poll signs the user out, and websites.json says so before anything else happens:
// the widget shows the sign-in view instead of the last signed-in list.
TEST_F(WebsiteMonitorOverServiceTest, AnUnauthorisedPollPublishesTheSignedOutSnapshot) {
  ASSERT_EQ(edit([&](auto done) { monitor->add("Shop", "shop.example", "", done); }), std::nullopt);
  const auto file = WebsitesSnapshotStore::fileURL();
  ASSERT_TRUE(file);
  // The file has to say true at this point, or finding false at the end would prove nothing.
  ASSERT_EQ(nlohmann::json::parse(test::readText(*file))["isSignedIn"], true);

  // Takes the place of the SiteService handler for the status list alone, so the poll is what gets
  // refused.
  service.on("GET /api/v1/sites/status", CloudTestService::json(401, "{}"));
  run([&](auto done) { monitor->refresh(done); });
  EXPECT_FALSE(account->isSignedIn());
  // Reads the file from disk again on each try, so a snapshot written shortly after the refresh
  // has finished is still found.
  EXPECT_TRUE(test::waitUntil([&] { return nlohmann::json::parse(test::readText(*file))["isSignedIn"] == false; }));
}

}  // namespace
}  // namespace vesk
