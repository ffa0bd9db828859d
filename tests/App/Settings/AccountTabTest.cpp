// The Account and Telegram rows over the app's own cloud account, against the HTTPS test
// service and a real Secret Service.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tests/App/Settings/AccountTabFixture.h"

namespace vesk {
namespace {

using AccountTabTest = test::AccountTabFixture;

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

}  // namespace
}  // namespace vesk
