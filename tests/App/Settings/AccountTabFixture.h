/*
 * Builds a signed-out account from canned HTTPS answers and puts it in a shown settings window
 * with the Account tab selected. Clicks in a test run through the window's models to the account,
 * on to the local service, and back as widget changes, which the helpers look up by text. Setup
 * order matters: the stored token is removed before the account restores itself, and the website
 * monitor follows the window because it borrows the window's notifier, defaults and scheduler.
 */
#pragma once
// The settings window with the app's own cloud account, against the HTTPS test service and a
// real Secret Service: the fixture of its Account tab's tests and of the pictures of the tabs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "App/Cloud/CloudAccount.h"
#include "App/Cloud/TelegramSettings.h"
#include "App/Cloud/WebAuthenticationSession.h"
#include "App/Websites/WebsiteMonitor.h"
#include "App/Websites/WebsitesSettings.h"
#include "tests/App/Cloud/CloudTestService.h"
#include "tests/App/Settings/SettingsHarness.h"
#include "tests/support/FakeWebsiteCloud.h"
#include "tests/support/SecretServiceSession.h"
#include "tests/support/TempHome.h"

namespace vesk::test {

class AccountTabFixture : public ::testing::Test {
 protected:
  // Counted from zero in the harness's page list: General 0, menu bar 1, account 2. Reordering
  // those pages means changing this number.
  static constexpr int kAccountTab = 2;  // the window's tabs in the app's order
  static constexpr const char* kMe =
      R"({"email":"ann@privaterelay.appleid.com","plan":"team pro","max_sites":25,"min_interval_minutes":1,"allowed_channels":["email"],"history_days":30})";
  // The device id has to match the one in the DELETE route in SetUp, or signing out would ask for
  // a route without an answer.
  static constexpr const char* kLogin =
      R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"Test Desk"},"token":"tok-tab-71c2"})";

  void SetUp() override {
    VESK_REQUIRE_SECRET_SERVICE();
    keychain.remove();
    qtApp();
    // The email path ends in a 401 whatever code is sent, so only the Apple path can sign in here.
    // Its attempt id, apple-1, is the one a test's callback link must carry.
    const std::pair<const char*, CloudTestService::Response> answers[] = {
        {"GET /api/v1/me", CloudTestService::json(200, kMe)},
        {"POST /api/v1/auth/email/start", CloudTestService::json(200, R"({"attempt_id":"email-1"})")},
        {"POST /api/v1/auth/email/verify", CloudTestService::json(401, "{}")},
        {"POST /api/v1/auth/apple/start",
         CloudTestService::json(200, R"({"attempt_id":"apple-1","authorize_url":"https://appleid.example/auth?s=1"})")},
        {"POST /api/v1/auth/apple/finish", CloudTestService::json(200, kLogin)},
        {"GET /api/v1/notifications/settings",
         CloudTestService::json(200, R"({"telegram_chat_id":"-1001","has_custom_bot_token":false})")},
        {"DELETE /api/v1/devices/6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b", {204, {}, ""}},
    };
    for (const auto& [route, answer] : answers) service.on(route, answer);
    CloudAccount::Environment environment;
    environment.deviceName = [] { return std::string("Test Desk"); };
    environment.language = [] { return std::string("en"); };
    account = std::make_unique<CloudAccount>(keychain, defaults, service.baseURL(), service.transport(), environment);
    bool restored = false;
    QObject::connect(account.get(), &CloudAccount::restoreFinished, [&] { restored = true; });
    // On a timeout the assertion leaves SetUp at once, with telegram, window and monitor still
    // null.
    ASSERT_TRUE(waitUntil([&] { return restored; }, std::chrono::seconds(30)));
    telegram = std::make_unique<TelegramSettings>(*account, defaults, service.transport(), service.url("/bot/"));
    // The Websites tab over a monitor of its own, on the window's alert switch.
    auto websitesTab = [this] { return new WebsitesSettings(*monitor, [] { return std::string("en"); }); };
    window = std::make_unique<Harness>(CloudPieces{account.get(), &browser, telegram.get(), websitesTab});
    sites.signedIn = false;
    // The Websites page factory above reads monitor only when called, so the window can be made
    // first, but the page can't be built before this assignment.
    monitor = std::make_unique<WebsiteMonitor>(WebsiteMonitor::Dependencies{
        sites, window->desktop, window->defaults, window->quiet.scheduler, [] { return std::string("en"); },
        [](const WebsitesSnapshot&) {}, [] {}, false});
    window->window->show();
    window->tabs()->setCurrentIndex(kAccountTab);
  }

  void TearDown() override {
    // The null checks cover a SetUp that ended before these were made.
    if (account) account->stop();
    if (telegram) telegram->stop();
    window.reset();
  }

  // Takes the first button with exactly this text, hidden ones included, so a test can fetch "Sign
  // out" before it shows. Null if there is none.
  QPushButton* button(const QString& text) {
    for (auto* found : window->window->window()->findChildren<QPushButton*>())
      if (found->text() == text) return found;
    return nullptr;
  }
  // Judges visibility relative to the window, so a widget on a tab that isn't selected counts as
  // hidden, and so does null.
  bool shows(QWidget* widget) { return widget && widget->isVisibleTo(window->window->window()); }
  bool showsText(const QString& text) {
    for (auto* label : window->window->window()->findChildren<QLabel*>())
      if (label->text() == text && shows(label)) return true;
    return false;
  }

  TempHome home;
  Defaults defaults{home.root() / "config/cloud-defaults.json"};
  const KeychainItem keychain = KeychainItem::deviceToken();
  CloudTestService service;
  std::vector<std::string> opened;
  // Records the address and reports success without launching a browser; a test then plays the
  // browser's part by calling handleLink.
  WebAuthenticationSession browser{[this](const std::string& url) {
    opened.push_back(url);
    return true;
  }};
  std::unique_ptr<CloudAccount> account;
  std::unique_ptr<TelegramSettings> telegram;
  FakeWebsiteCloud sites;
  std::unique_ptr<Harness> window;
  std::unique_ptr<WebsiteMonitor> monitor;  // after the window, which shows it
};

}  // namespace vesk::test
