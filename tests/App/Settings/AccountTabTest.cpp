// The Account and Telegram rows over the app's own cloud account, against the HTTPS test
// service and a real Secret Service.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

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

namespace vesk {
namespace {

using test::CloudTestService;

constexpr int kAccountTab = 2;

constexpr const char* kMe =
    R"({"email":"ann@privaterelay.appleid.com","plan":"team pro","max_sites":25,"min_interval_minutes":1,"allowed_channels":["email"],"history_days":30})";
constexpr const char* kLogin =
    R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"Test Desk"},"token":"tok-tab-71c2"})";

class AccountTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VESK_REQUIRE_SECRET_SERVICE();
    keychain.remove();
    test::qtApp();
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
    ASSERT_TRUE(test::waitUntil([&] { return restored; }, std::chrono::seconds(30)));
    telegram = std::make_unique<TelegramSettings>(*account, defaults, service.transport(), service.url("/bot/"));
    // The Websites tab over a monitor of its own, on the window's alert switch.
    auto websitesTab = [this] { return new WebsitesSettings(*monitor, [] { return std::string("en"); }); };
    window = std::make_unique<test::Harness>(test::CloudPieces{account.get(), &browser, telegram.get(), websitesTab});
    sites.signedIn = false;
    monitor = std::make_unique<WebsiteMonitor>(WebsiteMonitor::Dependencies{
        sites, window->desktop, window->defaults, window->quiet.scheduler, [] { return std::string("en"); },
        [](const WebsitesSnapshot&) {}, [] {}, false});
    window->window->show();
    window->tabs()->setCurrentIndex(kAccountTab);
  }

  void TearDown() override {
    if (account) account->stop();
    if (telegram) telegram->stop();
    window.reset();
  }

  QPushButton* button(const QString& text) {
    for (auto* found : window->window->window()->findChildren<QPushButton*>())
      if (found->text() == text) return found;
    return nullptr;
  }
  bool shows(QWidget* widget) { return widget && widget->isVisibleTo(window->window->window()); }
  bool showsText(const QString& text) {
    for (auto* label : window->window->window()->findChildren<QLabel*>())
      if (label->text() == text && shows(label)) return true;
    return false;
  }

  test::TempHome home;
  Defaults defaults{home.root() / "config/cloud-defaults.json"};
  const KeychainItem keychain = KeychainItem::deviceToken();
  CloudTestService service;
  std::vector<std::string> opened;
  WebAuthenticationSession browser{[this](const std::string& url) {
    opened.push_back(url);
    return true;
  }};
  std::unique_ptr<CloudAccount> account;
  std::unique_ptr<TelegramSettings> telegram;
  test::FakeWebsiteCloud sites;
  std::unique_ptr<test::Harness> window;
  std::unique_ptr<WebsiteMonitor> monitor;  // after the window, which shows it
};

// The browser step can be given up with Cancel, quietly; finishing it signs in, loads the
// Telegram settings of the new account, and Sign out comes back to the signed-out rows.
TEST_F(AccountTabTest, AppleSignInWaitsForTheBrowserAndCanBeCancelled) {
  auto* apple = window->named<QPushButton>(QStringLiteral("signInWithApple"));
  auto* waiting = window->named<QWidget>(QStringLiteral("browserWait"));
  auto* cancel = window->named<QPushButton>(QStringLiteral("cancelBrowserWait"));
  ASSERT_TRUE(apple && waiting && cancel);
  EXPECT_FALSE(shows(waiting));

  apple->click();
  ASSERT_TRUE(test::waitUntil([&] { return shows(waiting); }));
  EXPECT_EQ(opened, std::vector<std::string>{"https://appleid.example/auth?s=1"});
  EXPECT_FALSE(apple->isEnabled());
  cancel->click();
  ASSERT_TRUE(test::waitUntil([&] { return apple->isEnabled(); }));
  EXPECT_FALSE(shows(waiting));
  EXPECT_EQ(account->error(), std::nullopt);
  EXPECT_FALSE(account->isSignedIn());

  apple->click();
  ASSERT_TRUE(test::waitUntil([&] { return browser.isWaiting() && shows(waiting); }));
  EXPECT_TRUE(browser.handleLink("vesk://auth/callback?attempt=apple-1&code=apple-code"));
  auto* signOut = button(QStringLiteral("Sign out"));
  ASSERT_TRUE(signOut);
  ASSERT_TRUE(test::waitUntil([&] { return shows(signOut); }, std::chrono::seconds(30)));
  EXPECT_FALSE(shows(apple));
  EXPECT_FALSE(shows(waiting));
  EXPECT_TRUE(showsText(QStringLiteral("Hidden by Apple")));
  EXPECT_TRUE(showsText(QStringLiteral("Team Pro")));
  // The follow-up of a sign-in loads the account's Telegram chat into the Notifications tab.
  auto* chatID = window->named<QLineEdit>(QStringLiteral("chatID"));
  ASSERT_TRUE(chatID);
  ASSERT_TRUE(test::waitUntil([&] { return chatID->text() == QStringLiteral("-1001"); }, std::chrono::seconds(30)));

  signOut->click();
  ASSERT_TRUE(test::waitUntil([&] { return shows(apple); }, std::chrono::seconds(30)));
  EXPECT_FALSE(account->isSignedIn());
}

// A wrong code leaves the code rows, empties the field and shows the service's verdict.
TEST_F(AccountTabTest, AWrongCodeKeepsTheCodeRows) {
  auto* email = window->named<QLineEdit>(QStringLiteral("email"));
  auto* code = window->named<QLineEdit>(QStringLiteral("code"));
  ASSERT_TRUE(email && code);
  email->setText(QStringLiteral("ann@example.com"));
  button(QStringLiteral("Send code"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return shows(code); }, std::chrono::seconds(30)));
  EXPECT_TRUE(showsText(QStringLiteral("We sent a 6-digit code to ann@example.com. It expires in 10 minutes.")));

  code->setText(QStringLiteral("12 34 56"));
  auto* signIn = button(QStringLiteral("Sign in"));
  ASSERT_TRUE(signIn && signIn->isEnabled());
  signIn->click();
  ASSERT_TRUE(test::waitUntil([&] { return showsText(QStringLiteral("The code is wrong or expired.")); },
                              std::chrono::seconds(30)));
  EXPECT_TRUE(code->text().isEmpty());
  EXPECT_TRUE(shows(code));

  // "Use a different email" keeps the address for editing and clears the verdict.
  button(QStringLiteral("Use a different email"))->click();
  EXPECT_TRUE(shows(email));
  EXPECT_EQ(email->text(), QStringLiteral("ann@example.com"));
  EXPECT_FALSE(showsText(QStringLiteral("The code is wrong or expired.")));
}

// Pictures of every tab, signed out and signed in, for a person to look at: written when
// VESK_SETTINGS_SCREENSHOTS names a folder.
TEST_F(AccountTabTest, Screenshots) {
  const char* folder = std::getenv("VESK_SETTINGS_SCREENSHOTS");
  if (!folder) GTEST_SKIP() << "set VESK_SETTINGS_SCREENSHOTS to a folder to write the pictures";
  service.on("POST /api/v1/auth/email/verify", CloudTestService::json(200, kLogin));
  const auto save = [&](const QString& name) {
    test::processEvents(std::chrono::milliseconds(200));
    const QImage picture = window->window->window()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QStringLiteral("%1/%2.png").arg(QString::fromUtf8(folder), name)));
  };
  for (const bool signedIn : {false, true}) {
    if (signedIn) {
      account->requestEmailCode("ann@example.com");
      ASSERT_TRUE(test::waitUntil([&] { return account->pendingEmail().has_value(); }, std::chrono::seconds(30)));
      account->verifyEmailCode("123456", [this] { window->session->didSignIn(); });
      ASSERT_TRUE(test::waitUntil([&] { return account->isSignedIn(); }, std::chrono::seconds(30)));
      sites.signedIn = true;
      monitor->add("Shop", "shop.example", "", [](std::optional<SiteInputError>) {});
      monitor->add("Blog", "blog.example", "Welcome", [](std::optional<SiteInputError>) {});
      monitor->adoptAccount();
      ASSERT_TRUE(test::waitUntil([&] { return monitor->sites().size() == 2; }));
    }
    const QString state = signedIn ? QStringLiteral("signed-in") : QStringLiteral("signed-out");
    for (int tab = 0; tab < window->tabs()->count(); ++tab) {
      window->tabs()->setCurrentIndex(tab);
      save(QStringLiteral("%1-%2").arg(tab + 1).arg(state));
      // The lower part of a tab taller than the window.
      auto* scrollArea = qobject_cast<QScrollArea*>(window->tabs()->currentWidget());
      QScrollBar* bar = scrollArea ? scrollArea->verticalScrollBar() : nullptr;
      if (bar && bar->maximum() > 0) {
        bar->setValue(bar->maximum());
        save(QStringLiteral("%1-%2-lower").arg(tab + 1).arg(state));
        bar->setValue(0);
      }
    }
  }
  // The wait for the browser during Sign in with Apple.
  window->session->signOut();
  ASSERT_TRUE(test::waitUntil([&] { return !account->isSignedIn(); }, std::chrono::seconds(30)));
  window->tabs()->setCurrentIndex(kAccountTab);
  window->named<QPushButton>(QStringLiteral("signInWithApple"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return browser.isWaiting(); }, std::chrono::seconds(30)));
  save(QStringLiteral("3-waiting-for-browser"));
  browser.cancel();
}

}  // namespace
}  // namespace vesk
